/*
 * Holds the program's one named SQLite connection and runs every statement here through it,
 * turning stored values and driver errors into the program's own forms. Opening a file installs a
 * folding function and hooks on the raw handle; as rows change, the hooks raise per-table
 * generation numbers and adjust cached row counts, so a caller can tell that rows it read earlier
 * may be stale. Creating a database fills a pending file, puts it in place, then opens it the
 * ordinary way. Transaction objects nest through a shared level counter and must end in the
 * reverse order of their start.
 */
#include "database.h"

#include "clock.h"
#include "error.h"
#include "password.h"
#include "pendingfile.h"
#include "schema.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QTime>

#include <sqlite3.h>

#include <utility>

namespace kadrix {

namespace {

const char *const ConnectionName = "foto";
int g_transactionLevel = 0;

// Change tracking for the table objects' caches (see Database::generation).
quint64 g_allGeneration = 0;
QHash<QString, quint64> g_tableGeneration;
// Keyed by lower-case name. A missing entry means the table has not been counted since the last
// reset, not that it is empty.
QHash<QString, qint64> g_rowCounts;

// Raising the shared number changes the generation of every table at once; the dropped counts are
// taken afresh when next asked for.
void forgetAllChanges()
{
    ++g_allGeneration;
    g_rowCounts.clear();
}

// Called for each row this connection changes. With a cached count of 10, an insert makes it 11
// and two deletes then make it 9; an update raises only the generation.
void updateHook(void *, int op, const char *, const char *table, sqlite3_int64)
{
    const QString name = QString::fromUtf8(table).toLower();
    ++g_tableGeneration[name];
    auto it = g_rowCounts.find(name);
    // Starting a count here would record 1 for a table that may already hold many rows, so only a
    // count taken by rowCount() is adjusted.
    if (it == g_rowCounts.end())
        return;
    if (op == SQLITE_INSERT)
        ++*it;
    else if (op == SQLITE_DELETE)
        --*it;
}

// The update hook has already tallied the rows being undone and is not called again for their
// undoing.
void rollbackHook(void *)
{
    forgetAllChanges();
}

// Deleting every row at once would skip the update hook; asking for it row by row keeps the
// row counts true. Everything else is allowed as it is.
QByteArray g_dropping;

int authorizer(void *, int action, const char *table, const char *, const char *, const char *)
{
    // DROP TABLE asks for the drop and, right after it, for a delete on the table itself:
    // that delete must go through as asked.
    const QByteArray dropping = std::exchange(g_dropping, QByteArray());
    if (action == SQLITE_DROP_TABLE || action == SQLITE_DROP_TEMP_TABLE) {
        // Remembered for one authorizer call only: the exchange above empties it on the next, so a
        // later DELETE on a table of the same name goes row by row again.
        g_dropping = table;
        const QString name = QString::fromUtf8(table).toLower();
        g_rowCounts.remove(name);
        ++g_tableGeneration[name];
        return SQLITE_OK;
    }
    // For a delete, SQLITE_IGNORE does not refuse the statement; it only turns off SQLite's
    // shortcut of clearing the whole table.
    if (action == SQLITE_DELETE && table && qstrncmp(table, "sqlite_", 7) != 0)
        return dropping == table ? SQLITE_OK : SQLITE_IGNORE;
    return SQLITE_OK;
}

void kfoldFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray folded = foldCase(QString::fromUtf8(text)).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, as the folded text is destroyed on return.
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// The function and hooks belong to one connection, so each newly opened one needs them before its
// first statement. Generations and counts are reset too, since they may describe another file.
void registerFunctions(QSqlDatabase &db)
{
    QVariant handle = db.driver()->handle();
    // The variant holds the sqlite3 pointer itself, so the cast below is valid only for exactly
    // this type name.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw Error("Драйвер базы данных не SQLite.");
    auto *h = *static_cast<sqlite3 *const *>(handle.data());
    if (!h || sqlite3_create_function_v2(h, "kfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         kfoldFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error("Не удалось подготовить базу данных (kfold).");
    sqlite3_update_hook(h, updateHook, nullptr);
    sqlite3_rollback_hook(h, rollbackHook, nullptr);
    sqlite3_set_authorizer(h, authorizer, nullptr);
    forgetAllChanges();
}

QSqlDatabase openConnection(const QString &path)
{
    if (QSqlDatabase::contains(ConnectionName))
        Database::close();
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", ConnectionName);
    db.setDatabaseName(path);
    if (!db.open()) {
        QString msg = db.lastError().text();
        // Qt expects no QSqlDatabase copy to be left when a connection is removed; the error text
        // is taken before the handle is let go.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(ConnectionName);
        throw Error(QString("Не удалось открыть базу данных %1: %2").arg(path, msg));
    }
    registerFunctions(db);
    // SQLite cannot switch to WAL inside a transaction, so this comes before any Transaction is
    // started.
    Database::exec("PRAGMA journal_mode=WAL");
    Database::exec("PRAGMA synchronous=FULL");
    Database::exec("PRAGMA foreign_keys=OFF");
    return db;
}

// The rows refer to each other by number: client type S uses tariff 3 and bonus 1, and the
// administrator belongs to branch 1. Change such a code in all its places.
void insertStartingRows(const QString &adminName, const QString &adminPassword)
{
    Database::exec("INSERT INTO genauto (AUTO) VALUES (0)");
    Database::exec("INSERT INTO counter (Foto, Film) VALUES (0, 0)");
    Database::exec("INSERT INTO genguide (Znach, Opis) VALUES (?, ?)",
                   {"0/PASP", "Код фотобумаги для фото на паспорт"});
    Database::exec("INSERT INTO genguide (Znach, Opis) VALUES (?, ?)",
                   {"50", "Предельная цена подарка за тысячу отпечатков"});
    Database::exec("INSERT INTO ttfoto (Kodtarif, Ntarif, F9x13, F10x15, F13x18, F15x22, Pasp, "
                   "Projavka) VALUES (3, ?, 2.5, 3, 6, 9, 5, 10)",
                   {"Стандартный"});
    Database::exec("INSERT INTO bonus (Kbonus, Nbonus, Procent) VALUES (1, ?, 0)", {"Без скидки"});
    Database::exec("INSERT INTO typekl (Kltype, Typename, Kodtarif, Kbonus) VALUES ('S', ?, 3, 1)",
                   {"Стандартный"});
    Database::exec("INSERT INTO filials (Kfil, Nfil) VALUES (1, ?)", {"Фотоцентр"});
    Database::exec("INSERT INTO users (UserId, UserName, Passw, UserType, Kodfil, Fio, Dopusk, "
                   "Lastdate) VALUES (1, ?, ?, 'A', 1, ?, 1, NULL)",
                   {Schema::fitAlpha(adminName, 20), Password::hash(adminPassword),
                    Schema::fitAlpha(adminName, 40)});
}

} // namespace

// Shared by SQL's kfold and by searches in C++, so both sides fold alike, Cyrillic included.
// Folded copies are also stored beside their texts: changing the rule would leave the stored ones
// unmatched.
QString foldCase(const QString &text)
{
    return text.toLower();
}

void Database::open(const QString &path)
{
    // SQLite would create a missing file, so a mistyped path must be caught before connecting.
    if (!QFileInfo::exists(path))
        throw Error(QString("База данных не найдена: %1").arg(path));
    openConnection(path);
    int version = schemaVersion();
    // SQLite reports 0 for a file whose user_version was never set. A positive version up to
    // Schema::Version is accepted, older ones included.
    if (version <= 0) {
        close();
        throw Error(QString("Файл %1 не является базой данных Кадрикс.").arg(path));
    }
    if (version > Schema::Version) {
        close();
        throw Error(QString("База данных %1 создана более новой версией программы.").arg(path));
    }
}

void Database::create(const QString &path, const QString &adminName, const QString &adminPassword,
                      const std::function<void()> &fill)
{
    if (QFileInfo::exists(path))
        throw Error(QString("Файл уже существует, база данных не создана: %1").arg(path));
    if (adminName.trimmed().isEmpty())
        throw Error("Не задано имя администратора.");
    QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw Error(QString("Не удалось создать папку %1").arg(info.absolutePath()));
    // Built beside the target and put in place only when complete: a build cut short leaves
    // no file at the target that the program would take for a database.
    PendingFile pending(path);
    try {
        openConnection(pending.path());
        Transaction tx;
        for (const QString &sql : Schema::createStatements())
            exec(sql);
        insertStartingRows(adminName.trimmed(), adminPassword);
        exec(QString("PRAGMA user_version=%1").arg(Schema::Version));
        tx.commit();
        // Runs after the commit, at level 0, so a Transaction started inside it is a real one. If
        // it throws, the file is never put in place.
        if (fill)
            fill();
        // Everything into the file itself: its log stays behind under the temporary name.
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        close();
        pending.place();
    } catch (...) {
        // The Transaction has already been destroyed here, so any rollback ran while the
        // connection was still open.
        close();
        throw;
    }
    open(path);
}

void Database::close()
{
    if (!QSqlDatabase::contains(ConnectionName))
        return;
    {
        // The inner block ends this copy before the connection is removed; false keeps Qt from
        // reopening a closed one.
        QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(ConnectionName);
    g_transactionLevel = 0;
}

bool Database::isOpen()
{
    return QSqlDatabase::contains(ConnectionName) &&
           QSqlDatabase::database(ConnectionName, false).isOpen();
}

QString Database::path()
{
    return isOpen() ? QSqlDatabase::database(ConnectionName, false).databaseName() : QString();
}

QSqlDatabase Database::connection()
{
    if (!QSqlDatabase::contains(ConnectionName))
        throw Error("База данных foto не открыта.");
    QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
    if (!db.isOpen())
        throw Error("База данных foto не открыта.");
    return db;
}

int Database::schemaVersion()
{
    return scalar("PRAGMA user_version").toInt();
}

// The sum only grows, so callers compare it for equality: 3 shared and 2 for the table give 5, and
// a rollback makes it at least 6.
quint64 Database::generation(const QString &table)
{
    // Asked on every read of a table object's field: the name comes as the schema spells it
    // (lower case), so no copy is made here.
    return g_allGeneration + g_tableGeneration.value(table);
}

qint64 Database::rowCount(const QString &table)
{
    const QString name = table.toLower();
    auto it = g_rowCounts.constFind(name);
    if (it != g_rowCounts.constEnd())
        return *it;
    const qint64 n = scalar(QString("SELECT COUNT(*) FROM \"%1\"").arg(name)).toLongLong();
    g_rowCounts.insert(name, n);
    return n;
}

// Dates become ISO text, which sorts in date order, and times lose their milliseconds: 9:05 is
// stored as "09:05:00". Invalid dates and times become Null.
QVariant Database::toStore(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().isValid() ? QVariant(value.toDate().toString(Qt::ISODate))
                                        : QVariant();
    case QMetaType::QTime:
        return value.toTime().isValid() ? QVariant(value.toTime().toString("HH:mm:ss"))
                                        : QVariant();
    case QMetaType::QDateTime:
        return value.toDateTime().isValid()
                   ? QVariant(value.toDateTime().toString("yyyy-MM-dd HH:mm:ss"))
                   : QVariant();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

// Values bind to the question marks in order. The returned query stands before its first row, so
// call next() before reading.
QSqlQuery Database::exec(const QString &sql, const QVariantList &values)
{
    // KADRIX_TRACE_SQL=1 prints each statement (never its values) for a developer.
    static const bool trace = qEnvironmentVariableIntValue("KADRIX_TRACE_SQL") != 0;
    if (trace)
        qDebug("SQL: %s", qPrintable(sql));
    QSqlQuery q(connection());
    if (!q.prepare(sql))
        throw Error(QString("Ошибка SQL: %1\n%2").arg(q.lastError().text(), sql));
    for (const QVariant &v : values)
        q.addBindValue(toStore(v));
    if (!q.exec())
        throw Error(QString("Ошибка базы данных: %1").arg(q.lastError().text()));
    return q;
}

// No row and a Null both convert to 0 through toInt(), which is how schemaVersion() can treat them
// alike.
QVariant Database::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery q = exec(sql, values);
    return q.next() ? q.value(0) : QVariant();
}

// The outermost object takes the write lock at once, so what it reads cannot be changed by another
// writer before it writes. One started inside it has m_level 1 and opens savepoint sp1.
Transaction::Transaction() : m_level(g_transactionLevel)
{
    if (m_level == 0)
        Database::exec("BEGIN IMMEDIATE");
    else
        Database::exec(QString("SAVEPOINT sp%1").arg(m_level));
    // Counted only after the statement succeeds: a constructor that throws gets no destructor call
    // to take the level back.
    ++g_transactionLevel;
}

Transaction::~Transaction()
{
    if (m_done || !Database::isOpen())
        return;
    try {
        if (m_level == 0) {
            Database::exec("ROLLBACK");
        } else {
            Database::exec(QString("ROLLBACK TO sp%1").arg(m_level));
            // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE removes it.
            Database::exec(QString("RELEASE sp%1").arg(m_level));
        }
        // SQLite's rollback hook does not fire for ROLLBACK TO, so the tallies are dropped here.
        forgetAllChanges();
    } catch (const Error &e) {
        qWarning("Transaction rollback failed: %s", qPrintable(e.message()));
    }
    g_transactionLevel = m_level;
}

// An inner commit only merges its changes into the enclosing transaction, which can still undo
// them.
void Transaction::commit()
{
    if (m_done)
        return;
    if (m_level == 0)
        Database::exec("COMMIT");
    else
        Database::exec(QString("RELEASE sp%1").arg(m_level));
    // Set only after success: if the statement throws, the destructor still rolls back.
    m_done = true;
    g_transactionLevel = m_level;
}

bool Transaction::active()
{
    return g_transactionLevel > 0;
}

} // namespace kadrix
