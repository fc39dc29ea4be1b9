#include "database.h"

#include "core/clock.h"
#include "core/store/bulkinsert.h"
#include "core/store/databasefile.h"
#include "core/store/databasewatch.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/folding.h"
#include "core/password.h"
#include "core/store/pendingfile.h"
#include "core/store/schema.h"
#include "core/store/schemaupgrade.h"
#include "core/store/serveraddress.h"
#include "core/store/serverstore.h"
#include "core/store/statistics.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QTime>

#include <dlfcn.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <utility>

namespace kadrix {

namespace {

const char *const ConnectionName = "foto";
QString g_path; // as the caller gave it (a read-only connection is opened by a file: URI)
bool g_readOnly = false;
const Dialect *g_dialect = &Dialect::sqlite(); // of the open connection

// On a server: how long one statement of an operation may run before the server gives it up,
// and how long a workstation may keep a transaction open without a statement before the
// server ends its session, so that a program paused or hung in the middle of an operation
// lets go of its rows within seconds (its operation is then not stored). TCP keepalives find
// a connection whose other end is gone (the network, the server's computer) in about as long.
const char *const ServerKeepalives =
    "keepalives=1;keepalives_idle=5;keepalives_interval=2;keepalives_count=3";

// What the operator is told when the server's connection broke. What the server's client
// library said is in the log.
const char *const NoServerText =
    "Нет связи с сервером базы данных %1. Действие не выполнено, ничего не записано; повторите "
    "его, когда связь вернётся.";
const char *const LostInOperationText =
    "Связь с сервером базы данных прервалась во время операции: операция не записана. Повторите "
    "её.";
const char *const LostWriteText =
    "Связь с сервером базы данных прервалась, когда изменение записывалось, и записано ли оно, "
    "неизвестно: проверьте его в списке, прежде чем повторять.";
const char *const LostAtCommitText =
    "Связь с сервером базы данных прервалась, когда операция записывалась, и узнать, записана "
    "ли она, пока нельзя: когда связь вернётся, проверьте её в списке, прежде чем повторять.";

// Change tracking of the open connection, owned by it: created when the file is opened, handed
// to SQLite's hooks as their context and dropped when the file is closed, so nothing of one
// database survives into the next.
//
// Every row SQLite reports changed moves its table's generation on. A rollback (of the whole
// transaction or of a savepoint), another connection's commit and anything else whose effect
// on the rows is not reported move the epoch on, which every table's generation includes. A
// row count is kept together with the generation it was counted at and is counted again
// once that has moved, so REPLACE (whose deletions SQLite does not report), a statement that
// fails half-way and a rolled-back savepoint can never leave a count that is wrong.
struct Tracking
{
    sqlite3 *handle = nullptr; // none on a server: its rows are not reported one by one
    PGconn *server = nullptr;  // the server connection's own handle, or none
    PGTransactionStatusType (*serverStatus)(const PGconn *) = nullptr;
    ConnStatusType (*serverConnection)(const PGconn *) = nullptr;
    // The server connection broke (the server restarted, the network or the server ended
    // it): it is opened again at the next statement outside an operation.
    bool lost = false;
    // The server's id of the open operation's transaction, asked when it begins: a commit cut
    // off is looked up by it once connected again, to tell whether it was stored.
    qint64 serverTransaction = 0;
    // A server statement inside an operation runs at most this long (0: no limit, while a
    // whole shop is built on the server).
    int operationTimeout = Database::DefaultOperationTimeout;
    int idleInTransactionTimeout = Database::DefaultIdleInTransactionTimeout;
    // Whether a whole shop is being built: no operation or idle limit meanwhile.
    bool building = false;
    int busyTimeout = Database::DefaultBusyTimeout;
    // Each opening of a database starts far past the last one's generations, so that what a
    // table kept at one generation is never taken for another database's rows.
    quint64 epoch = nextEpoch();
    static quint64 nextEpoch()
    {
        static quint64 opened = 0;
        return (++opened << 40) + 1;
    }
    QHash<QString, quint64> tableGeneration;
    struct Count
    {
        quint64 generation = 0;
        qint64 rows = 0;
    };
    QHash<QString, Count> rowCounts;

    // Transactions: the depth the callers believe open, and whether SQLite ended the
    // transaction on its own (after "database or disk is full", for one) while they did.
    int level = 0;
    bool broken = false;
    bool ending = false;  // our own COMMIT or ROLLBACK is running
    QString brokenReason; // SQLite's message for the statement it gave the transaction up on
    QByteArray dropping;  // see authorizer()

    // PRAGMA data_version: changes when another connection commits.
    sqlite3_stmt *dataVersion = nullptr;
    qint64 lastDataVersion = -1;
    // On a server: the other connections' change counts per table, as last read.
    QHash<QString, qint64> otherChanges;
    // Whether the other writers were asked in this turn of the event loop (see
    // askedInThisTurn).
    bool askedThisTurn = false;

    // The single-value SELECTs of Database::scalar(), prepared once for the connection.
    QHash<QString, sqlite3_stmt *> statements;
    // The SELECTs of Database::read() (and, on a server, of Database::scalar()), prepared once
    // for the connection, and those running.
    QHash<QString, std::shared_ptr<QSqlQuery>> readQueries;
    QSet<QString> reading;
    // The SELECTs of Database::readRows(), SQLite's own statements, prepared once as well.
    QHash<QString, sqlite3_stmt *> rowStatements;

    // Readers holding a statement open between calls (see Database::holdReader).
    QHash<const void *, std::function<void()>> readers;

    quint64 generation(const QString &table) const { return epoch + tableGeneration.value(table); }
};

std::unique_ptr<Tracking> g_tracking;

Tracking &tracking()
{
    if (!g_tracking)
        throw Error("База данных foto не открыта.");
    return *g_tracking;
}

void updateHook(void *ctx, int, const char *, const char *table, sqlite3_int64)
{
    auto *t = static_cast<Tracking *>(ctx);
    ++t->tableGeneration[QString::fromUtf8(table).toLower()];
}

void rollbackHook(void *ctx)
{
    auto *t = static_cast<Tracking *>(ctx);
    ++t->epoch;
    if (t->level > 0 && !t->ending)
        t->broken = true;
}

int commitHook(void *ctx)
{
    // A commit while the callers believe a transaction open can only be a statement running
    // on its own after SQLite gave the transaction up: it must not be stored.
    auto *t = static_cast<Tracking *>(ctx);
    if (t->level > 0 && !t->ending) {
        t->broken = true;
        return 1;
    }
    return 0;
}

// Deleting every row at once would skip the update hook; asking for it row by row keeps the
// generations moving. A rollback to a savepoint undoes rows without telling: it moves the
// epoch. Everything else is allowed as it is.
int authorizer(void *ctx, int action, const char *table, const char *, const char *, const char *)
{
    auto *t = static_cast<Tracking *>(ctx);
    // DROP TABLE asks for the drop and, right after it, for a delete on the table itself:
    // that delete must go through as asked.
    const QByteArray dropping = std::exchange(t->dropping, QByteArray());
    if (action == SQLITE_DROP_TABLE || action == SQLITE_DROP_TEMP_TABLE) {
        t->dropping = table;
        const QString name = QString::fromUtf8(table).toLower();
        t->rowCounts.remove(name);
        ++t->tableGeneration[name];
        return SQLITE_OK;
    }
    if (action == SQLITE_SAVEPOINT && table && qstricmp(table, "ROLLBACK") == 0) {
        ++t->epoch;
        return SQLITE_OK;
    }
    if (action == SQLITE_DELETE && table && qstrncmp(table, "sqlite_", 7) != 0)
        return dropping == table ? SQLITE_OK : SQLITE_IGNORE;
    return SQLITE_OK;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw Error("Драйвер базы данных не SQLite.");
    return *static_cast<sqlite3 *const *>(handle.data());
}

qint64 readDataVersion(Tracking &t)
{
    if (!t.dataVersion &&
        sqlite3_prepare_v3(t.handle, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                           &t.dataVersion, nullptr) != SQLITE_OK)
        return -1;
    qint64 v = -1;
    if (sqlite3_step(t.dataVersion) == SQLITE_ROW)
        v = sqlite3_column_int64(t.dataVersion, 0);
    sqlite3_reset(t.dataVersion);
    return v;
}

// An operator's action reaches the program as one turn of the event loop: the other writers
// are asked at its first move and not again until the next turn, which begins when the main
// thread's event dispatcher is about to wait for more events or wakes with them. What another
// workstation commits while an action runs is seen at the next one, as it would be had it come
// a moment later; a server is asked once per action instead of at every move of every table.
// Off the main thread or without an event dispatcher every move asks.
bool askedInThisTurn(const Tracking &t)
{
    static QPointer<QAbstractEventDispatcher> watched;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return false;
    if (watched != dispatcher) {
        watched = dispatcher;
        const auto nextTurn = [] {
            if (g_tracking)
                g_tracking->askedThisTurn = false;
        };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, nextTurn);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, nextTurn);
        return false;
    }
    return t.askedThisTurn;
}

const char *const BrokenTransaction =
    "База данных прервала операцию и отменила её целиком (%1). Ничего из операции не "
    "записано.";

[[noreturn]] void throwBroken(const Tracking &t)
{
    throw Error(QString(BrokenTransaction)
                    .arg(t.brokenReason.isEmpty() ? QStringLiteral("транзакция прервана")
                                                  : t.brokenReason));
}

// The callers believe a transaction open, but SQLite has none: it gave it up on its own. The
// server keeps it open but refuses every statement in it after one failed, until it is rolled
// back (to a savepoint of an inner Transaction, which mends it, or as a whole).
bool transactionLost(Tracking &t)
{
    if (t.level > 0 && !t.broken && t.handle && sqlite3_get_autocommit(t.handle))
        t.broken = true;
    return t.level > 0 && (t.broken || (t.server && t.serverStatus(t.server) == PQTRANS_INERROR));
}

// A statement that failed: the operation it was part of is said to be given up when the
// store gave up its transaction, else the statement's own failure.
[[noreturn]] void throwFailure(Tracking &t, const QSqlError &error)
{
    if (!t.ending && transactionLost(t)) {
        // Refused as busy, the whole operation is: said as such, in the operator's words.
        if (g_dialect->isBusy(error)) {
            t.brokenReason = QStringLiteral("база данных занята");
            throw Error(Database::failureText(error));
        }
        t.brokenReason = error.databaseText();
        throwBroken(t);
    }
    throw Error(Database::failureText(error));
}

void kfoldFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray folded = foldCase(QString::fromUtf8(text)).toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

void registerFunctions(QSqlDatabase &db)
{
    sqlite3 *h = handleOf(db);
    if (!h || sqlite3_create_function_v2(h, "kfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         kfoldFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error("Не удалось подготовить базу данных (kfold).");
    g_tracking = std::make_unique<Tracking>();
    g_tracking->handle = h;
    sqlite3_update_hook(h, updateHook, g_tracking.get());
    sqlite3_rollback_hook(h, rollbackHook, g_tracking.get());
    sqlite3_commit_hook(h, commitHook, g_tracking.get());
    sqlite3_set_authorizer(h, authorizer, g_tracking.get());
    sqlite3_busy_timeout(h, Database::DefaultBusyTimeout);
}

// Opens the connection. A read-only one changes nothing in the file; immutable (see
// DatabaseFile::readOnlyNeedsImmutable) it also makes nothing beside it.
QSqlDatabase openConnection(const QString &path, bool readOnly = false, bool immutable = false)
{
    if (QSqlDatabase::contains(ConnectionName))
        Database::close();
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", ConnectionName);
    if (readOnly) {
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
        db.setDatabaseName(DatabaseFile::uri(path, immutable ? "mode=ro&immutable=1" : "mode=ro"));
    } else {
        db.setDatabaseName(path);
    }
    const auto failed = [&](const QSqlError &e) {
        const QString text =
            DatabaseFile::openFailure(path, e.nativeErrorCode().toInt() & 0xff, e.databaseText());
        Database::close();
        return Error(text);
    };
    if (!db.open()) {
        const QSqlError e = db.lastError();
        db = QSqlDatabase();
        throw failed(e);
    }
    g_path = path;
    g_readOnly = readOnly;
    registerFunctions(db);
    // A shop of a million orders is a file of some hundred megabytes: 64 MB of page cache keep
    // the indexes a day's work walks in memory, and the file is read through a mapping
    // instead of a copy per page.
    QStringList pragmas{"PRAGMA foreign_keys=OFF", "PRAGMA cache_size=-65536",
                        "PRAGMA mmap_size=1073741824"};
    if (!readOnly)
        pragmas << "PRAGMA journal_mode=WAL"
                << "PRAGMA synchronous=FULL";
    for (const QString &sql : pragmas) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            const QSqlError e = q.lastError();
            q = QSqlQuery();
            db = QSqlDatabase();
            throw failed(e);
        }
    }
    g_tracking->lastDataVersion = readDataVersion(*g_tracking);
    return db;
}

// Takes the client library's handle of the server connection (again after a reconnect):
// whether the server still takes statements in the open transaction, and whether the
// connection still stands, are asked of the library its driver has loaded; the program does
// not link it, so the SQLite store loads none of it. False when the driver gives neither.
bool attachServerHandle(Tracking &t, const QSqlDatabase &db)
{
    static void *const library = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
    const QVariant handle = db.driver()->handle();
    t.server = nullptr;
    if (library && handle.isValid() && qstrcmp(handle.typeName(), "pg_conn*") == 0) { // PGconn *
        t.server = *static_cast<PGconn *const *>(handle.data());
        t.serverStatus = reinterpret_cast<PGTransactionStatusType (*)(const PGconn *)>(
            dlsym(library, "PQtransactionStatus"));
        t.serverConnection =
            reinterpret_cast<ConnStatusType (*)(const PGconn *)>(dlsym(library, "PQstatus"));
    }
    return t.server && t.serverStatus && t.serverConnection;
}

// What every server session of the program runs with: its writes wait for a row another
// workstation holds at most the busy timeout; the server ends the session of a workstation
// that keeps a transaction open without a statement, and finds one whose network is gone.
void prepareServerSession(const Tracking &t, bool readOnly)
{
    Database::exec("SET client_encoding TO 'UTF8'");
    // The reads keep their statements prepared (Database::read): each run is still planned
    // for its own values, as a statement prepared for one run is. A plan made once for any
    // value walks a whole index for a search prefix the values would have bounded.
    Database::exec("SET plan_cache_mode TO force_custom_plan");
    // The program's statements read an index range or sum a period's days: the server's
    // compiling of a statement it guesses costly (the sums of a year) took longer, about 150 ms
    // a statement, than reading a month of the sums.
    Database::exec("SET jit TO off");
    if (readOnly)
        Database::exec("SET default_transaction_read_only TO on");
    Database::exec(QString("SET lock_timeout TO %1; SET idle_in_transaction_session_timeout TO "
                           "%2; SET tcp_keepalives_idle TO 5; SET tcp_keepalives_interval TO 2; "
                           "SET tcp_keepalives_count TO 3")
                       .arg(t.busyTimeout)
                       .arg(t.building ? 0 : t.idleInTransactionTimeout));
}

bool serverGone(const Tracking &t)
{
    return t.server && t.serverConnection && t.serverConnection(t.server) == CONNECTION_BAD;
}

// The server's connection broke under a statement: the original words go to the log, the
// connection is opened again at the next statement outside an operation, and an operation
// under way can store nothing more (the server has rolled it back).
void noteServerGone(Tracking &t, const QSqlError &e)
{
    qWarning("Server connection lost: %s", qPrintable(e.text()));
    t.lost = true;
    if (t.level > 0) {
        t.broken = true;
        t.brokenReason = QStringLiteral("связь с сервером прервалась");
    }
}

// The connection may also break between statements (the server ended a session kept idle in
// an operation, or restarted while the program waited for the operator): the driver, reading
// what the server sent, then says it is closed. Noted as a break under a statement is; an
// operation under way is told it was not stored.
void noticeServerGoneMeanwhile(Tracking &t)
{
    if (!t.server || t.lost || !serverGone(t))
        return;
    noteServerGone(t, QSqlError(QString(), QStringLiteral("connection closed between statements"),
                                QSqlError::ConnectionError));
    if (t.level > 0 && !t.ending)
        throw Error(LostInOperationText);
}

// Statements that may simply run again on a new connection: they store nothing.
bool storesNothing(const QString &sql)
{
    const QString s = sql.trimmed();
    return s.startsWith("SELECT", Qt::CaseInsensitive) ||
           s.startsWith("BEGIN", Qt::CaseInsensitive) || s.startsWith("SET ", Qt::CaseInsensitive);
}

void announceOtherWriters()
{
    DatabaseWatch::instance()->announce();
}

// Opens the broken server connection again, as it was configured. Every table's rows are read
// again at their next move, and the open lists are told. Raises Error when the server cannot
// be reached yet (the next action tries again).
void reconnectServer(Tracking &t)
{
    QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
    // The statements prepared on the old connection went with it.
    t.readQueries.clear();
    db.close();
    if (!db.open() || !attachServerHandle(t, db)) {
        qWarning("Server connection not restored: %s", qPrintable(db.lastError().text()));
        db.close();
        throw Error(QString(NoServerText).arg(g_path));
    }
    t.lost = false;
    t.broken = false;
    t.otherChanges.clear();
    ++t.epoch;
    prepareServerSession(t, g_readOnly);
    announceOtherWriters();
}

// Connects to a server store. No password is given: libpq finds it in ~/.pgpass or the file
// PGPASSFILE names. A read-only connection can write nothing (the server refuses it).
QSqlDatabase openServerConnection(const ServerAddress &a, bool readOnly = false)
{
    if (QSqlDatabase::contains(ConnectionName))
        Database::close();
    const Dialect &d = Dialect::postgresql();
    if (!QSqlDatabase::isDriverAvailable(d.driver()))
        throw Error("Драйвер сервера базы данных PostgreSQL (QPSQL) не установлен: нужен пакет "
                    "libqt6sql6-psql.");
    QSqlDatabase db = QSqlDatabase::addDatabase(d.driver(), ConnectionName);
    db.setHostName(a.host);
    if (a.port > 0)
        db.setPort(a.port);
    db.setDatabaseName(a.name);
    if (!a.user.isEmpty())
        db.setUserName(a.user);
    db.setConnectOptions(QString("connect_timeout=10;application_name=kadrix;") + ServerKeepalives);
    if (!db.open()) {
        const QString text = db.lastError().text();
        db = QSqlDatabase();
        Database::close();
        throw Error(QString("Не удалось подключиться к серверу базы данных %1: %2")
                        .arg(a.toString(), text));
    }
    g_path = a.toString();
    g_readOnly = readOnly;
    g_dialect = &d;
    g_tracking = std::make_unique<Tracking>();
    if (!attachServerHandle(*g_tracking, db)) {
        db = QSqlDatabase();
        Database::close();
        throw Error("Драйвер сервера базы данных PostgreSQL (QPSQL) не даёт состояния "
                    "транзакции: нужна его библиотека libpq.so.5.");
    }
    try {
        prepareServerSession(*g_tracking, readOnly);
    } catch (...) {
        db = QSqlDatabase();
        Database::close();
        throw;
    }
    return db;
}

// Opens a server store that ServerStore::recognise() accepts.
void openServer(const QString &url, bool readOnly)
{
    openServerConnection(ServerAddress::parse(url), readOnly);
    try {
        ServerStore::recognise(Database::path());
        if (!readOnly) {
            ServerStore::upgrade();
            Database::exec(Database::dialect().gatherEndedChanges());
        }
    } catch (...) {
        Database::close();
        throw;
    }
}

// Opens a file that recognise() accepted; brings an older one up to date.
void openExisting(const QString &path, bool readOnly)
{
    if (QSqlDatabase::contains(ConnectionName))
        Database::close();
    if (ServerAddress::isUrl(path)) {
        openServer(path, readOnly);
        return;
    }
    const DatabaseFile::Probe probe = DatabaseFile::recognise(path);
    if (readOnly) {
        // An older file is read as it is: the layouts read its fields, which every version
        // has; it is upgraded when the program opens it for work.
        openConnection(path, true, DatabaseFile::readOnlyNeedsImmutable(path));
        return;
    }
    openConnection(path);
    try {
        if (probe.version < Schema::Version)
            SchemaUpgrade::run(probe.version);
        else if (probe.unstamped)
            for (const QString &sql : Dialect::sqlite().writeVersion(Schema::Version))
                Database::exec(sql);
        Folding::attach();
        Folding::foldStale();
        // The planner's figures of tables that have none or grew much since (a file made by
        // an earlier build, rows written by another tool). A file another program holds busy
        // keeps its figures until the next open.
        try {
            Statistics::refresh();
        } catch (const Error &e) {
            qWarning("Statistics not refreshed: %s", qPrintable(e.message()));
        }
    } catch (...) {
        Database::close();
        throw;
    }
}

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
    Database::exec("INSERT INTO journalhead (Lastrow, Hash) VALUES (0, '')");
    Database::exec("INSERT INTO users (UserId, UserName, Passw, UserType, Kodfil, Fio, Dopusk, "
                   "Lastdate) VALUES (1, ?, ?, 'A', 1, ?, ?, NULL)",
                   {Schema::fitAlpha(adminName, 20), Password::hash(adminPassword),
                    Schema::fitAlpha(adminName, 40), true});
}

// A server store is made in one transaction (the server's schema changes are transactional
// too), its rows included: interrupted or failed, it leaves the database as empty as it was.
// With many rows written (a demo shop, a migrated one), the tables are tidied once committed
// (Dialect::afterBulkLoad), so the first workstation finds them as quick as they will stay.
void buildOnServer(const QString &url, const std::function<void()> &build, bool manyRows)
{
    openServerConnection(ServerAddress::parse(url));
    try {
        ServerStore::requireEmpty(Database::path());
        // A whole shop is written in one transaction: its statements and the pauses between
        // them (the rows made on the way) take what they take.
        g_tracking->building = true;
        Database::exec("SET idle_in_transaction_session_timeout TO 0");
        Transaction tx;
        build();
        for (const QString &sql : g_dialect->writeVersion(Schema::Version))
            Database::exec(sql);
        tx.commit();
        g_tracking->building = false;
        Database::exec(QString("SET idle_in_transaction_session_timeout TO %1")
                           .arg(g_tracking->idleInTransactionTimeout));
    } catch (...) {
        Database::close();
        throw;
    }
    if (manyRows) {
        // The large tables side by side, each on a connection of its own.
        QStringList after;
        for (const TableDef &t : Schema::tables())
            after << g_dialect->afterBulkLoad(t.name);
        runBeside(after, 4);
    }
}

} // namespace

QString foldCase(const QString &text)
{
    return text.toLower();
}

void Database::open(const QString &path)
{
    openExisting(path, false);
    DatabaseWatch::instance()->start();
}

void Database::openReadOnly(const QString &path)
{
    openExisting(path, true);
}

bool Database::isReadOnly()
{
    return isOpen() && g_readOnly;
}

void Database::create(const QString &path, const QString &adminName, const QString &adminPassword,
                      const std::function<void()> &fill)
{
    if (ServerAddress::isUrl(path)) {
        if (adminName.trimmed().isEmpty())
            throw Error("Не задано имя администратора.");
        buildOnServer(
            path,
            [&] {
                for (const QString &sql : Schema::createStatements(*g_dialect))
                    exec(sql);
                insertStartingRows(adminName.trimmed(), adminPassword);
                if (fill)
                    fill();
            },
            bool(fill));
        DatabaseWatch::instance()->start();
        return;
    }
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
        for (const QString &sql : Dialect::sqlite().writeVersion(Schema::Version))
            exec(sql);
        tx.commit();
        Folding::attach();
        if (fill)
            fill();
        // The planner's figures of the new shop, its rows (a demo fill) included.
        Statistics::gather();
        // Everything into the file itself: its log stays behind under the temporary name.
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        close();
        pending.place();
    } catch (...) {
        close();
        throw;
    }
    open(path);
}

void Database::createOnServer(const QString &url, const std::function<void()> &build)
{
    buildOnServer(url, build, true);
}

void Database::createBuilt(const QString &path, const std::function<void()> &build)
{
    if (ServerAddress::isUrl(path)) {
        buildOnServer(path, build, true);
        return;
    }
    if (QFileInfo::exists(path))
        throw Error(QString("Файл уже существует, база данных не создана: %1").arg(path));
    QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw Error(QString("Не удалось создать папку %1").arg(info.absolutePath()));
    PendingFile pending(path);
    try {
        openConnection(pending.path());
        Transaction tx;
        build();
        for (const QString &sql : Dialect::sqlite().writeVersion(Schema::Version))
            exec(sql);
        tx.commit();
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        close();
        pending.place();
    } catch (...) {
        close();
        throw;
    }
    open(path);
}

void Database::close()
{
    if (!QSqlDatabase::contains(ConnectionName))
        return;
    DatabaseWatch::instance()->stop();
    // The prepared statements end while their connection is still open.
    if (g_tracking)
        g_tracking->readQueries.clear();
    if (g_tracking && g_tracking->handle) {
        if (g_tracking->dataVersion)
            sqlite3_finalize(g_tracking->dataVersion);
        for (sqlite3_stmt *st : std::as_const(g_tracking->statements))
            sqlite3_finalize(st);
        g_tracking->statements.clear();
        for (sqlite3_stmt *st : std::as_const(g_tracking->rowStatements))
            sqlite3_finalize(st);
        g_tracking->rowStatements.clear();
        sqlite3_update_hook(g_tracking->handle, nullptr, nullptr);
        sqlite3_rollback_hook(g_tracking->handle, nullptr, nullptr);
        sqlite3_commit_hook(g_tracking->handle, nullptr, nullptr);
        sqlite3_set_authorizer(g_tracking->handle, nullptr, nullptr);
    }
    {
        QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(ConnectionName);
    g_tracking.reset();
    g_path.clear();
    g_readOnly = false;
    g_dialect = &Dialect::sqlite();
}

bool Database::isOpen()
{
    return QSqlDatabase::contains(ConnectionName) &&
           QSqlDatabase::database(ConnectionName, false).isOpen();
}

QString Database::path()
{
    return isOpen() ? g_path : QString();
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
    return scalar(g_dialect->readVersion()).toInt();
}

const Dialect &Database::dialect()
{
    return *g_dialect;
}

quint64 Database::generation(const QString &table)
{
    // Asked on every read of a table object's field: the name comes as the schema spells it
    // (lower case), so no copy is made here.
    return g_tracking ? g_tracking->generation(table) : 0;
}

qint64 Database::rowCount(const QString &table)
{
    Tracking &t = tracking();
    const QString name = table.toLower();
    const quint64 gen = t.generation(name);
    auto it = t.rowCounts.constFind(name);
    if (it != t.rowCounts.constEnd() && it->generation == gen)
        return it->rows;
    const qint64 n = scalar(QString("SELECT COUNT(*) FROM \"%1\"").arg(name)).toLongLong();
    t.rowCounts.insert(name, {t.generation(name), n});
    return n;
}

void Database::rowCountChanged(const QString &table, quint64 generationBefore, int delta)
{
    if (!g_tracking)
        return;
    Tracking &t = *g_tracking;
    // A server reports no changed rows: the caller's write moves its table on here.
    if (!t.handle)
        ++t.tableGeneration[table];
    auto it = t.rowCounts.find(table);
    if (it == t.rowCounts.end())
        return;
    if (it->generation == generationBefore && t.generation(table) == generationBefore + 1) {
        it->rows += delta;
        it->generation = generationBefore + 1;
    }
}

void Database::holdReader(const void *reader, std::function<void()> release)
{
    if (g_tracking)
        g_tracking->readers.insert(reader, std::move(release));
}

void Database::dropReader(const void *reader)
{
    if (g_tracking)
        g_tracking->readers.remove(reader);
}

void Database::releaseReaders()
{
    if (!g_tracking || g_tracking->readers.isEmpty())
        return;
    const auto readers = std::exchange(g_tracking->readers, {});
    for (const auto &release : readers)
        release();
}

bool Database::noticeOtherWriters()
{
    if (!g_tracking)
        return false;
    releaseReaders();
    Tracking &t = *g_tracking;
    // A server counts every table's changes (see Dialect::storeStatements): the tables whose
    // count another connection moved on since last asked are read again. Not inside our own
    // transaction, which sees what it saw (and, failed, can ask nothing).
    if (!t.handle && (t.level > 0 || !t.server))
        return false;
    if (askedInThisTurn(t))
        return false;
    t.askedThisTurn = true;
    // A broken server connection is opened again at the operator's next action; every table
    // is then read again.
    if (t.lost && t.reading.isEmpty()) {
        reconnectServer(t);
        return true;
    }
    if (!t.handle) {
        bool any = false;
        read(g_dialect->readOtherChanges(), {}, [&](const QSqlQuery &q) {
            const QString table = q.value(0).toString();
            qint64 &seen = t.otherChanges[table];
            const qint64 now = q.value(1).toLongLong();
            if (seen != now) {
                seen = now;
                ++t.tableGeneration[table];
                any = true;
            }
        });
        return any;
    }
    const qint64 v = readDataVersion(t);
    if (v == t.lastDataVersion)
        return false;
    t.lastDataVersion = v;
    ++t.epoch;
    // Rows another program wrote without their folded copies get them now, so the lists and
    // searches ignoring case show them at once, not only after the next start. Outside our own
    // transactions only; what fails here is done at the next start.
    if (!g_readOnly && t.level == 0) {
        try {
            Folding::foldStale();
        } catch (const Error &) {
        }
    }
    return true;
}

bool Database::mayNoticeOtherWriters()
{
    return g_tracking && g_tracking->level == 0 && g_tracking->readers.isEmpty() &&
           g_tracking->reading.isEmpty();
}

bool Database::noticeOtherWritersNow()
{
    if (!mayNoticeOtherWriters())
        return false;
    askOtherWritersAgain();
    return noticeOtherWriters();
}

ReadSnapshot::ReadSnapshot()
{
    if (Transaction::active())
        throw Error("Снимок для чтения внутри транзакции операции.");
    Database::releaseReaders();
    Database::exec(Database::dialect().beginReadSnapshot());
}

ReadSnapshot::~ReadSnapshot()
{
    if (!Database::isOpen())
        return;
    try {
        Database::exec("COMMIT");
    } catch (const Error &e) {
        qWarning("Read snapshot not ended: %s", qPrintable(e.message()));
    }
}

void Database::askOtherWritersAgain()
{
    if (g_tracking)
        g_tracking->askedThisTurn = false;
}

void Database::rowsWrittenPastEngine()
{
    if (g_tracking)
        ++g_tracking->epoch;
}

void Database::setBusyTimeout(int milliseconds)
{
    Tracking &t = tracking();
    t.busyTimeout = qMax(0, milliseconds);
    if (t.handle)
        sqlite3_busy_timeout(t.handle, milliseconds);
    else
        exec(QString("SET lock_timeout TO %1").arg(qMax(0, milliseconds)));
}

void Database::setServerTimeouts(int operationMilliseconds, int idleInTransactionMilliseconds)
{
    Tracking &t = tracking();
    t.operationTimeout = qMax(0, operationMilliseconds);
    t.idleInTransactionTimeout = qMax(0, idleInTransactionMilliseconds);
    if (t.server && !t.building)
        exec(QString("SET idle_in_transaction_session_timeout TO %1")
                 .arg(t.idleInTransactionTimeout));
}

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
        return g_dialect->logical(value.toBool());
    default:
        return value;
    }
}

QString Database::failureText(const QSqlError &e)
{
    // The store's own words (English) go to the log; the operator reads what happened.
    if (g_dialect->isBusy(e)) {
        qWarning("Busy: %s", qPrintable(e.text()));
        return QString("База данных занята другой программой или другим рабочим местом: ничего "
                       "не записано. Повторите операцию через минуту.");
    }
    return QString("Ошибка базы данных: %1").arg(e.text());
}

namespace {
Database::StatementObserver g_observer;
}

void Database::setStatementObserver(StatementObserver observer)
{
    g_observer = std::move(observer);
}

void Database::observe(const QString &sql, const QVariantList &values)
{
    if (g_observer)
        g_observer(sql, values);
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &values)
{
    return run(sql, values, false);
}

QSqlQuery Database::execForwardOnly(const QString &sql, const QVariantList &values)
{
    return run(sql, values, true);
}

QSqlQuery Database::run(const QString &sql, const QVariantList &values, bool forwardOnly)
{
    if (g_observer)
        g_observer(sql, values);
    // KADRIX_TRACE_SQL=1 prints each statement (never its values) for a developer.
    static const bool trace = qEnvironmentVariableIntValue("KADRIX_TRACE_SQL") != 0;
    if (trace)
        qDebug("SQL: %s", qPrintable(sql));
    Tracking &t = tracking();
    noticeServerGoneMeanwhile(t);
    // A broken server connection is opened again at the next statement outside an operation.
    if (t.lost && t.level == 0 && t.reading.isEmpty())
        reconnectServer(t);
    QSqlQuery q(connection());
    q.setForwardOnly(forwardOnly);
    // A write must start from the file as it is now, not as an open reader still sees it.
    if (!t.readers.isEmpty() && !sql.trimmed().startsWith("SELECT", Qt::CaseInsensitive))
        releaseReaders();
    // Never a statement on its own while the caller believes a transaction open.
    if (!t.ending && transactionLost(t))
        throwBroken(t);
    bool ran;
    if (values.isEmpty() && !g_dialect->preparesEverything()) {
        ran = q.exec(sql);
    } else {
        if (!q.prepare(sql))
            throw Error(QString("Ошибка SQL: %1\n%2").arg(q.lastError().text(), sql));
        for (const QVariant &v : values)
            q.addBindValue(toStore(v));
        ran = q.exec();
    }
    // A server reports no changed rows: whatever is not a query may have changed any table.
    if (!t.handle && !q.isSelect())
        ++t.epoch;
    if (!ran) {
        if (serverGone(t)) {
            const QSqlError e = q.lastError();
            q = QSqlQuery();
            noteServerGone(t, e);
            if (t.level > 0)
                throw Error(LostInOperationText);
            // Outside an operation a read runs again on a new connection, once.
            static bool again = false;
            if (!storesNothing(sql))
                throw Error(LostWriteText);
            if (again || !t.reading.isEmpty())
                throw Error(QString(NoServerText).arg(g_path));
            again = true;
            struct Reset
            {
                ~Reset() { again = false; }
            } reset;
            reconnectServer(t);
            return run(sql, values, forwardOnly);
        }
        throwFailure(t, q.lastError());
    }
    return q;
}

void Database::read(const QString &sql, const QVariantList &values,
                    const std::function<void(const QSqlQuery &)> &row)
{
    if (g_observer)
        g_observer(sql, values);
    static const bool trace = qEnvironmentVariableIntValue("KADRIX_TRACE_SQL") != 0;
    Tracking &t = tracking();
    noticeServerGoneMeanwhile(t);
    // A statement already running (read from inside read), a failure or a server connection
    // to be opened again goes the way of exec().
    if (trace || (!t.handle && !t.server) || t.reading.contains(sql) || t.lost ||
        (!t.ending && transactionLost(t))) {
        QSqlQuery q = exec(sql, values);
        while (q.next())
            row(q);
        return;
    }
    auto it = t.readQueries.find(sql);
    if (it == t.readQueries.end()) {
        // A server keeps the statement prepared for the connection too (a rollback leaves it
        // there): each read is then one round trip, not a prepare, a run and a release.
        // Statements built with their values in the text would pile up there: past a few
        // hundred the idle ones are let go.
        if (!t.handle && t.readQueries.size() >= 256) {
            for (auto old = t.readQueries.begin(); old != t.readQueries.end();)
                old = t.reading.contains(old.key()) ? std::next(old) : t.readQueries.erase(old);
        }
        QSqlQuery q(connection());
        q.setForwardOnly(g_dialect->streamsRows());
        if (!q.prepare(sql))
            throw Error(QString("Ошибка SQL: %1\n%2").arg(q.lastError().text(), sql));
        it = t.readQueries.insert(sql, std::make_shared<QSqlQuery>(std::move(q)));
    }
    // A handle of its own on the statement: a read from inside read may add statements to the
    // hash (or let idle ones go), which moves its entries.
    const std::shared_ptr<QSqlQuery> held = *it;
    QSqlQuery &q = *held;
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, toStore(values[i]));
    t.reading.insert(sql);
    struct Done
    {
        Tracking &t;
        QSqlQuery &q;
        const QString &sql;
        ~Done()
        {
            q.finish();
            t.reading.remove(sql);
        }
    } done{t, q, sql};
    if (!q.exec()) {
        if (serverGone(t)) {
            // The statement went with the connection: run as exec() runs a read, which opens
            // the connection again outside an operation.
            const QSqlError e = q.lastError();
            noteServerGone(t, e);
            t.reading.remove(sql);
            t.readQueries.remove(sql);
            if (t.level > 0)
                throw Error(LostInOperationText);
            QSqlQuery again = exec(sql, values);
            while (again.next())
                row(again);
            return;
        }
        throwFailure(t, q.lastError());
    }
    while (q.next())
        row(q);
}

namespace {

// Binds the values as exec() gives them to the driver; false for a value it cannot take.
bool bindAll(sqlite3_stmt *st, const QVariantList &values)
{
    if (sqlite3_bind_parameter_count(st) != values.size())
        return false;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant v = Database::toStore(values[i]);
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Long:
            case QMetaType::Short:
                rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(st, i + 1, v.toDouble());
                break;
            case QMetaType::QString: {
                const QString text = v.toString();
                rc = sqlite3_bind_text16(st, i + 1, text.utf16(), int(text.size() * 2),
                                         SQLITE_TRANSIENT);
                break;
            }
            default:
                return false;
            }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

QVariant columnValue(sqlite3_stmt *st)
{
    switch (sqlite3_column_type(st, 0)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(st, 0));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, 0);
    case SQLITE_TEXT:
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(st, 0)),
                       sqlite3_column_bytes16(st, 0) / 2);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 0)),
                          sqlite3_column_bytes(st, 0));
    default:
        return QVariant();
    }
}

// The connection's own statement for the text, prepared at its first use and kept (in kept)
// until the connection closes; null when SQLite cannot prepare it (exec() then tells why).
sqlite3_stmt *preparedOnce(Tracking &t, QHash<QString, sqlite3_stmt *> &kept, const QString &sql)
{
    sqlite3_stmt *st = kept.value(sql);
    if (st)
        return st;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(t.handle, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc == SQLITE_OK && st) {
        kept.insert(sql, st);
        return st;
    }
    if (st)
        sqlite3_finalize(st);
    return nullptr;
}

sqlite3_stmt *preparedOnce(Tracking &t, const QString &sql)
{
    return preparedOnce(t, t.statements, sql);
}

} // namespace

StoredRow::Kind StoredRow::kind(int column) const
{
    if (!m_statement) {
        const QVariant v = m_query->value(column);
        if (v.isNull() || !v.isValid())
            return Kind::Null;
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return Kind::Integer;
        case QMetaType::Double:
            return Kind::Real;
        case QMetaType::QString:
            return Kind::Text;
        default:
            return Kind::Other;
        }
    }
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_NULL:
        return Kind::Null;
    case SQLITE_INTEGER:
        return Kind::Integer;
    case SQLITE_FLOAT:
        return Kind::Real;
    case SQLITE_TEXT:
        return Kind::Text;
    default:
        return Kind::Other;
    }
}

QVariant StoredRow::value(int column) const
{
    if (!m_statement)
        return m_query->value(column);
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    default: // as the driver gives a Null
        return QVariant(QMetaType::fromType<QString>());
    }
}

qint64 StoredRow::integer(int column) const
{
    return m_statement ? sqlite3_column_int64(m_statement, column)
                       : m_query->value(column).toLongLong();
}

double StoredRow::real(int column) const
{
    return m_statement ? sqlite3_column_double(m_statement, column)
                       : m_query->value(column).toDouble();
}

QString StoredRow::text(int column) const
{
    if (!m_statement)
        return m_query->value(column).toString();
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes);
}

QByteArrayView StoredRow::utf8(int column) const
{
    if (!m_statement)
        return {};
    // The text first, then its length (asking for the length first could convert it).
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(text, sqlite3_column_bytes(m_statement, column));
}

void Database::readRows(const QString &sql, const QVariantList &values,
                        const std::function<void(const StoredRow &)> &row)
{
    if (g_observer)
        g_observer(sql, values);
    static const bool trace = qEnvironmentVariableIntValue("KADRIX_TRACE_SQL") != 0;
    Tracking &t = tracking();
    // As read(): a statement already running, a server, a value SQLite cannot take or a
    // failure to prepare goes the way of exec(), which tells why in the engine's words.
    sqlite3_stmt *st = nullptr;
    if (!trace && t.handle && !t.reading.contains(sql) && (t.ending || !transactionLost(t))) {
        // Statements of their own: a lookup of the same text inside a read would reset it.
        st = preparedOnce(t, t.rowStatements, sql);
        if (st && !bindAll(st, values)) {
            sqlite3_clear_bindings(st);
            st = nullptr;
        }
    }
    if (!st) {
        QSqlQuery q = run(sql, values, g_dialect->isServer());
        const StoredRow r(q);
        while (q.next())
            row(r);
        return;
    }
    t.reading.insert(sql);
    // The statement is ended before this returns, whatever the reader raised.
    struct Done
    {
        Tracking &t;
        sqlite3_stmt *st;
        const QString &sql;
        ~Done()
        {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            t.reading.remove(sql);
        }
    } done{t, st, sql};
    const StoredRow r(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(r);
    if (rc == SQLITE_DONE)
        return;
    const int code = sqlite3_extended_errcode(t.handle);
    const QSqlError e(QStringLiteral("Unable to fetch row"),
                      QString::fromUtf8(sqlite3_errmsg(t.handle)), QSqlError::ConnectionError,
                      QString::number(code));
    if (!t.ending && transactionLost(t)) {
        // Refused as busy, the whole operation is: said as such, in the operator's words.
        if (g_dialect->isBusy(e)) {
            t.brokenReason = QStringLiteral("база данных занята");
            throw Error(failureText(e));
        }
        t.brokenReason = e.databaseText();
        throwBroken(t);
    }
    throw Error(failureText(e));
}

QVariant Database::scalar(const QString &sql, const QVariantList &values)
{
    if (g_observer)
        g_observer(sql, values);
    static const bool trace = qEnvironmentVariableIntValue("KADRIX_TRACE_SQL") != 0;
    Tracking &t = tracking();
    // A count or a lookup runs many times a second while the operator scrolls and types: its
    // statement is prepared once for the connection. Anything else, and any failure (told in
    // the engine's words), goes the way of exec().
    if (!trace && t.handle && !g_dialect->isServer() &&
        sql.startsWith("SELECT", Qt::CaseInsensitive) && (t.ending || !transactionLost(t))) {
        sqlite3_stmt *st = preparedOnce(t, sql);
        if (st && sqlite3_stmt_readonly(st) && bindAll(st, values)) {
            const int rc = sqlite3_step(st);
            QVariant out;
            if (rc == SQLITE_ROW)
                out = columnValue(st);
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            if (rc == SQLITE_ROW || rc == SQLITE_DONE)
                return out;
        } else if (st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    }
    // On a server a count or a lookup is a read of one row, its statement prepared once.
    if (!trace && t.server && sql.startsWith("SELECT", Qt::CaseInsensitive)) {
        QVariant out;
        bool first = true;
        read(sql, values, [&](const QSqlQuery &q) {
            if (std::exchange(first, false))
                out = q.value(0);
        });
        return out;
    }
    QSqlQuery q = exec(sql, values);
    return q.next() ? q.value(0) : QVariant();
}

void Database::write(const QString &sql, const QVariantList &values)
{
    static const bool trace = qEnvironmentVariableIntValue("KADRIX_TRACE_SQL") != 0;
    Tracking &t = tracking();
    // As scalar() does for its lookups; a failure is run again through exec(), which tells it
    // in the engine's words and notices a transaction that SQLite gave up.
    if (!trace && t.handle && !g_dialect->isServer() && !transactionLost(t)) {
        if (!t.readers.isEmpty())
            releaseReaders();
        sqlite3_stmt *st = preparedOnce(t, sql);
        if (st) {
            const int rc = bindAll(st, values) ? sqlite3_step(st) : SQLITE_MISUSE;
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            if (rc == SQLITE_DONE)
                return;
        }
    }
    exec(sql, values);
}

Transaction::Transaction() : m_level(tracking().level)
{
    Tracking &t = tracking();
    if (transactionLost(t))
        throwBroken(t);
    if (m_level == 0) {
        t.brokenReason.clear();
        Database::releaseReaders();
        Database::exec(g_dialect->beginTransaction());
        // On a server each statement of the operation runs at most the operation's time, and
        // the transaction's id is kept to tell, should the connection break at the commit,
        // whether the commit arrived.
        t.serverTransaction = 0;
        if (t.server && !g_readOnly)
            Database::read(
                "SELECT set_config('statement_timeout', ?, true), txid_current()",
                {QString::number(t.building ? 0 : t.operationTimeout)},
                [&](const QSqlQuery &q) { t.serverTransaction = q.value(1).toLongLong(); });
    } else {
        Database::exec(QString("SAVEPOINT sp%1").arg(m_level));
    }
    ++t.level;
}

Transaction::~Transaction()
{
    if (m_done || !g_tracking)
        return;
    Tracking &t = *g_tracking;
    transactionLost(t); // notes a transaction SQLite gave up: nothing is left to roll back
    if (Database::isOpen() && !t.broken) {
        t.ending = true;
        try {
            if (m_level == 0) {
                Database::exec("ROLLBACK");
            } else {
                Database::exec(QString("ROLLBACK TO sp%1").arg(m_level));
                Database::exec(QString("RELEASE sp%1").arg(m_level));
            }
        } catch (const Error &e) {
            qWarning("Transaction rollback failed: %s", qPrintable(e.message()));
        }
        t.ending = false;
    }
    ++t.epoch;
    t.level = m_level;
    if (m_level == 0)
        t.broken = false;
}

void Transaction::commit()
{
    if (m_done)
        return;
    Tracking &t = tracking();
    if (transactionLost(t))
        throwBroken(t);
    if (m_level == 0) {
        t.ending = true;
        try {
            Database::exec("COMMIT");
        } catch (...) {
            t.ending = false;
            if (!t.lost)
                throw;
            // The connection broke at the commit: whether the server stored the operation is
            // asked of it once connected again. Either way this transaction is over.
            m_done = true;
            t.level = 0;
            t.broken = false;
            ++t.epoch;
            QString status;
            try {
                if (t.serverTransaction > 0)
                    status =
                        Database::scalar("SELECT txid_status(?)", {t.serverTransaction}).toString();
            } catch (const Error &e) {
                qWarning("Commit not looked up: %s", qPrintable(e.message()));
                throw Error(LostAtCommitText);
            }
            if (status == "committed")
                return;
            if (status == "aborted")
                throw Error(LostInOperationText);
            throw Error(LostAtCommitText);
        }
        t.ending = false;
    } else {
        Database::exec(QString("RELEASE sp%1").arg(m_level));
    }
    m_done = true;
    t.level = m_level;
}

bool Transaction::active()
{
    return g_tracking && g_tracking->level > 0;
}

} // namespace kadrix
