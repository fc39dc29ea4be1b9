#include "migration.h"

#include "core/store/bulkinsert.h"
#include "core/store/database.h"
#include "core/store/databasefile.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/store/schema.h"
#include "core/store/serveraddress.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

#include <sqlite3.h>

#include <cmath>
#include <vector>

namespace kadrix::Migration {

namespace {

const char *const SourceConnection = "migration-source";

// The columns of a table as the copy moves them: the hidden row id, the fields, the hidden
// columns, the folded copies.
QStringList columnsOf(const TableDef &t)
{
    QStringList cols{"rowid"};
    for (const FieldDef &f : t.fields)
        cols << f.name;
    for (const FieldDef &f : Schema::hiddenColumns(t))
        cols << f.name;
    for (const QString &field : Schema::foldedFields(t))
        cols << Schema::foldColumn(t, field);
    return cols;
}

// What the two sides are compared by: the row count and the sums of the row ids, the integer
// fields (codes, quantities, operation numbers) and the money fields.
struct Summed
{
    QString column;
    bool money;
};

std::vector<Summed> summedOf(const TableDef &t)
{
    std::vector<Summed> out{{"rowid", false}};
    for (const FieldDef &f : t.fields)
        if (f.type == FieldType::Integer || f.type == FieldType::Number)
            out.push_back({f.name, f.type == FieldType::Number});
    return out;
}

// One text for both stores: integer sums are exact in a double far past any shop's size.
QString summarySql(const TableDef &t, const Dialect &d)
{
    QStringList parts{"COUNT(*)"};
    for (const Summed &s : summedOf(t))
        parts << QString("SUM(CAST(%1 AS DOUBLE PRECISION))").arg(d.name(s.column));
    return QString("SELECT %1 FROM \"%2\"").arg(parts.join(", "), t.name);
}

QVariantList summaryRow(QSqlQuery &q, int width)
{
    QVariantList out;
    if (q.next())
        for (int i = 0; i < width; ++i)
            out << q.value(i);
    return out;
}

// A money sum agrees to half a kopeck, or to what adding the rows in another order may
// differ by on a very large sum.
bool sameSum(double a, double b, bool money)
{
    if (!money)
        return std::llround(a) == std::llround(b);
    return std::abs(a - b) < 0.005 || std::abs(a - b) <= 1e-12 * std::abs(a);
}

QString sumText(double v, bool money)
{
    return money ? QString::number(v, 'f', 2) : QString::number(std::llround(v));
}

// The file, read-only, for the time of the copy.
class Source
{
public:
    explicit Source(const QString &path)
    {
        m_db = QSqlDatabase::addDatabase("QSQLITE", SourceConnection);
        m_db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
        // With no log beside it no program is at work on the file, and taken as immutable it
        // gets no shared-memory file or log beside it either.
        const bool log = QFileInfo::exists(path + "-wal");
        m_db.setDatabaseName(DatabaseFile::uri(path, log ? "mode=ro" : "mode=ro&immutable=1"));
        if (!m_db.open())
            throw Error(DatabaseFile::openFailure(path, m_db.lastError().nativeErrorCode().toInt(),
                                                  m_db.lastError().databaseText()));
        // One read transaction: every table as of one moment, whatever others commit meanwhile.
        exec("BEGIN");
        exec("SELECT COUNT(*) FROM genauto");
    }
    ~Source()
    {
        if (m_db.isOpen()) {
            QSqlQuery(m_db).exec("COMMIT");
            m_db.close();
        }
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(SourceConnection);
    }
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // SQLite's own connection, for reading rows without the driver's copy of each value.
    sqlite3 *handle() const
    {
        const QVariant h = m_db.driver()->handle();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
            throw Error("Драйвер файла базы данных не SQLite.");
        return *static_cast<sqlite3 *const *>(h.data());
    }

    QSqlQuery exec(const QString &sql)
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw Error(QString("Ошибка чтения файла: %1\n%2").arg(q.lastError().text(), sql));
        return q;
    }

private:
    QSqlDatabase m_db;
};

// The rows go as SQLite holds them, each value in its own type: integers and reals in their
// exact text, texts (dates, times too) as stored; a logical value kept as 0 or 1 is a logical
// value to the server as well.
void copyTable(Source &source, const TableDef &t)
{
    const QStringList cols = columnsOf(t);
    const Dialect &file = Dialect::sqlite();
    QStringList names;
    for (const QString &c : cols)
        names << file.name(c);
    const QByteArray sql =
        QString("SELECT %1 FROM \"%2\" ORDER BY \"rowid\"").arg(names.join(", "), t.name).toUtf8();
    sqlite3 *db = source.handle();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        throw Error(QString("Ошибка чтения файла: %1\n%2")
                        .arg(QString::fromUtf8(sqlite3_errmsg(db)), QString::fromUtf8(sql)));
    struct Finalize
    {
        sqlite3_stmt *st;
        ~Finalize() { sqlite3_finalize(st); }
    } finalize{st};
    CopyStream rows(t.name, cols);
    const int width = int(cols.size());
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int i = 0; i < width; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
                rows.null();
                break;
            case SQLITE_INTEGER:
                rows.integer(sqlite3_column_int64(st, i));
                break;
            case SQLITE_FLOAT:
                rows.real(sqlite3_column_double(st, i));
                break;
            default: {
                // The text first, then its length (asking for the length first could
                // convert it).
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                rows.text(QByteArrayView(text, sqlite3_column_bytes(st, i)));
            }
            }
        }
        rows.endRow();
    }
    if (rc != SQLITE_DONE)
        throw Error(QString("Ошибка чтения файла (%1): %2")
                        .arg(t.name, QString::fromUtf8(sqlite3_errmsg(db))));
    rows.finish();
}

// One line for the table; false when the sides disagree.
bool compareTable(Source &source, const TableDef &t, QString &line)
{
    const std::vector<Summed> summed = summedOf(t);
    const int width = int(summed.size()) + 1;
    QSqlQuery fileQuery = source.exec(summarySql(t, Dialect::sqlite()));
    const QVariantList here = summaryRow(fileQuery, width);
    QSqlQuery serverQuery = Database::exec(summarySql(t, Database::dialect()));
    const QVariantList there = summaryRow(serverQuery, width);
    if (here.size() != width || there.size() != width) {
        line = QString("%1: not counted").arg(t.name);
        return false;
    }
    const qint64 rows = here[0].toLongLong();
    QStringList problems;
    if (there[0].toLongLong() != rows)
        problems << QString("%1 rows in the file, %2 on the server")
                        .arg(rows)
                        .arg(there[0].toLongLong());
    for (int i = 0; i < int(summed.size()); ++i) {
        const Summed &s = summed[i];
        const double a = here[i + 1].toDouble(), b = there[i + 1].toDouble();
        if (here[i + 1].isNull() != there[i + 1].isNull() || !sameSum(a, b, s.money))
            problems << QString("sum of %1 %2 in the file, %3 on the server")
                            .arg(s.column, sumText(a, s.money), sumText(b, s.money));
    }
    if (!problems.isEmpty()) {
        line = QString("%1: DISAGREE: %2").arg(t.name, problems.join("; "));
        return false;
    }
    QStringList sums;
    for (int i = 0; i < int(summed.size()); ++i)
        if (summed[i].money)
            sums << QString("%1 %2").arg(summed[i].column, sumText(here[i + 1].toDouble(), true));
    line = QString("%1: %2 rows, count and %3 sums agree%4")
               .arg(t.name)
               .arg(rows)
               .arg(summed.size())
               .arg(sums.isEmpty() ? QString() : " (" + sums.join(", ") + ")");
    return true;
}

// Raised inside the server's transaction to roll it back when the sides disagree.
struct Disagreement
{
};

} // namespace

Result copyToServer(const QString &file, const QString &url)
{
    if (!ServerAddress::isUrl(url))
        throw Error(QString("Копия магазина делается на сервер PostgreSQL (postgresql://…), а не "
                            "в файл: %1")
                        .arg(url));
    const DatabaseFile::Probe probe = DatabaseFile::recognise(file);
    if (probe.version < Schema::Version)
        throw Error(QString("Файл %1 создан прежней версией программы (версия схемы %2, нужна %3). "
                            "Откройте его один раз программой (она обновит файл) или обновите "
                            "так его копию, затем повторите перенос; файл не изменён.")
                        .arg(file)
                        .arg(probe.version)
                        .arg(Schema::Version));
    Source source(file);
    Result result;
    try {
        Database::createOnServer(url, [&] {
            const Dialect &d = Database::dialect();
            // The tables first, their indexes once the rows are in: built by sorting, not
            // entry by entry.
            for (const QString &sql : d.storeStatements())
                Database::exec(sql);
            for (const TableDef &t : Schema::tables()) {
                Database::exec(Schema::createTableStatement(t, t.name, d));
                for (const QString &sql : Schema::triggerStatements(t, d))
                    Database::exec(sql);
            }
            // The journal's head and day totals come from the file with its rows: the trigger
            // that keeps them is off while the rows go in.
            Database::exec("ALTER TABLE journal DISABLE TRIGGER journal_kept");
            for (const TableDef &t : Schema::tables()) {
                copyTable(source, t);
                for (const QString &sql : Schema::indexStatements(t, d))
                    Database::exec(sql);
                for (const QString &sql : d.rowIdsFollow(t.name))
                    Database::exec(sql);
            }
            Database::exec("ALTER TABLE journal ENABLE TRIGGER journal_kept");
            bool agreed = true;
            for (const TableDef &t : Schema::tables()) {
                QString line;
                agreed = compareTable(source, t, line) && agreed;
                result.lines << line;
            }
            const QStringList chain = Journal::verify();
            if (chain.isEmpty()) {
                result.lines << "journal: chain intact";
            } else {
                agreed = false;
                for (const QString &f : chain)
                    result.lines << "journal: DISAGREE: " + f;
            }
            if (!agreed)
                throw Disagreement();
        });
    } catch (const Disagreement &) {
        Database::close();
        return result;
    }
    Database::close();
    result.agreed = true;
    return result;
}

} // namespace kadrix::Migration
