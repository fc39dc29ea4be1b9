#include "migration.h"

#include "core/store/bulkinsert.h"
#include "core/store/database.h"
#include "core/store/databasefile.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/store/schema.h"
#include "core/store/serveraddress.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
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

// The count and sums of a table's rows as they were read from the file and sent: the file's
// side of the comparison, taken from the rows on their way (the rows sent are the rows read).
struct Tally
{
    explicit Tally(const TableDef &t) : summed(summedOf(t))
    {
        for (const Summed &s : summed)
            columns.push_back(s.column == QLatin1String("rowid") ? 0 : 1 + t.fieldIndex(s.column));
        sums.assign(summed.size(), 0);
        carry.assign(summed.size(), 0);
        any.assign(summed.size(), false);
    }
    // As SUM(CAST(x AS DOUBLE PRECISION)) adds them: Null left out, a text by its number.
    void add(sqlite3_stmt *st)
    {
        ++rows;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (sqlite3_column_type(st, columns[i]) == SQLITE_NULL)
                continue;
            const double v = sqlite3_column_double(st, columns[i]);
            // Compensated: the sum does not depend on the order of the rows beyond rounding.
            const double t = sums[i] + v;
            carry[i] += std::abs(sums[i]) >= std::abs(v) ? (sums[i] - t) + v : (v - t) + sums[i];
            sums[i] = t;
            any[i] = true;
        }
    }
    double sum(size_t i) const { return sums[i] + carry[i]; }

    std::vector<Summed> summed;
    std::vector<int> columns; // of the summed, in the copy's columns
    qint64 rows = 0;
    std::vector<double> sums, carry;
    std::vector<bool> any; // a value that is not Null was added
};

// The journal's rows as they were sent, checked beside the sending: walked along their chain
// (Journal::ChainWalk) and digested for the comparison with the server's rows. Each row's
// values in one text (as the server gives them: integers in decimal, dates and times as
// stored, YYYY-MM-DD and HH:MM:SS, the amount by its IEEE bits in hex, Null as nothing), and
// the exclusive or of the texts' MD5s; the server computes the same from its rows (DigestSql),
// so the whole journal is compared with no row brought back. Row ids are in the text (and
// unique): a row moved, renumbered or changed in any value changes the digest.
//
// The rows are taken as COPY sent them (CopyStream::row()) and checked in batches on two
// threads (the walk, the digest), one batch at a time, in their order.
class SentJournal
{
public:
    ~SentJournal()
    {
        // Given up part-way: the threads still read the batch handed to them.
        for (std::future<void> *f : {&m_walking, &m_digesting})
            if (f->valid())
                f->wait();
    }

    void row(QByteArrayView line)
    {
        m_batch += line;
        m_batch += '\n';
        if (m_batch.size() >= BatchBytes)
            hand();
    }
    // The walk's findings, once every row has been given.
    QStringList finish()
    {
        hand();
        wait();
        return m_walk.finish();
    }

    // The exclusive or of the rows' MD5s in 0s and 1s, as the server writes bits.
    QString digestBits() const
    {
        QString bits;
        for (const quint8 byte : xored)
            for (int b = 7; b >= 0; --b)
                bits += QChar(byte >> b & 1 ? '1' : '0');
        return bits;
    }

    qint64 rows = 0;
    std::array<quint8, 16> xored{};

private:
    static constexpr qsizetype BatchBytes = 1 << 20;
    static constexpr int Width = 11; // the row id, then the journal's fields
    static constexpr int Amount = 8;

    // One line's values, unescaped; Null as a null flag and an empty text.
    struct Line
    {
        QByteArrayView values[Width];
        bool null[Width];
        QByteArray held[Width]; // a value that had to be unescaped
    };
    static void parse(QByteArrayView line, Line &out)
    {
        qsizetype from = 0;
        for (int k = 0; k < Width; ++k) {
            qsizetype to = line.indexOf('\t', from);
            if (to < 0)
                to = line.size();
            const QByteArrayView v = line.sliced(from, to - from);
            from = std::min(to + 1, line.size());
            out.null[k] = v == "\\N";
            if (out.null[k]) {
                out.values[k] = {};
            } else if (!v.contains('\\')) {
                out.values[k] = v;
            } else {
                QByteArray &h = out.held[k];
                h.clear();
                for (qsizetype i = 0; i < v.size(); ++i) {
                    char c = v[i];
                    if (c == '\\' && i + 1 < v.size()) {
                        const char e = v[++i];
                        c = e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
                    }
                    h += c;
                }
                out.values[k] = h;
            }
        }
    }
    static double amountOf(const Line &l)
    {
        double amount = 0;
        const QByteArrayView v = l.values[Amount];
        std::from_chars(v.data(), v.data() + v.size(), amount);
        return amount;
    }
    template <typename Each> static void eachLine(const QByteArray &batch, const Each &each)
    {
        Line l;
        for (qsizetype at = 0; at < batch.size();) {
            const qsizetype end = batch.indexOf('\n', at);
            parse(QByteArrayView(batch).sliced(at, end - at), l);
            at = end + 1;
            each(l);
        }
    }

    void walk(const QByteArray &batch)
    {
        eachLine(batch, [&](const Line &l) {
            Journal::ChainWalk::Values v;
            v.id = QByteArray(l.values[0].data(), l.values[0].size()).toLongLong();
            v.data = l.values[1];
            v.time = l.values[2];
            v.userId = l.values[3];
            v.userName = l.values[4];
            v.kfil = l.values[5];
            v.kind = l.values[6];
            v.ko = l.values[7];
            v.amount = amountOf(l);
            v.text = l.values[9];
            v.hash = l.values[10];
            m_walk.row(v);
        });
    }
    void digest(const QByteArray &batch)
    {
        QByteArray text;
        QCryptographicHash md5(QCryptographicHash::Md5);
        eachLine(batch, [&](const Line &l) {
            text.clear();
            for (int k = 0; k < Width; ++k) {
                if (k > 0)
                    text += '\x1f';
                if (l.null[k])
                    continue;
                if (k == Amount) {
                    const double amount = amountOf(l);
                    quint64 bits;
                    std::memcpy(&bits, &amount, sizeof bits);
                    char hex[17];
                    std::snprintf(hex, sizeof hex, "%016llx",
                                  static_cast<unsigned long long>(bits));
                    text += QByteArrayView(hex, 16);
                } else {
                    text += l.values[k];
                }
            }
            md5.reset();
            md5.addData(text);
            const QByteArrayView sum = md5.resultView();
            for (int k = 0; k < 16; ++k)
                xored[k] ^= quint8(sum[k]);
            ++rows;
        });
    }

    void wait()
    {
        if (m_walking.valid())
            m_walking.get();
        if (m_digesting.valid())
            m_digesting.get();
    }
    void hand()
    {
        wait();
        if (m_batch.isEmpty())
            return;
        m_handed = std::exchange(m_batch, {});
        m_batch.reserve(BatchBytes + 4096);
        m_walking = std::async(std::launch::async, [this] { walk(m_handed); });
        m_digesting = std::async(std::launch::async, [this] { digest(m_handed); });
    }

    Journal::ChainWalk m_walk;
    QByteArray m_batch, m_handed;
    std::future<void> m_walking, m_digesting;
};

// The server's side of the journal's digest: the same text of each of its rows, the same
// exclusive or of their MD5s (as 128 bits, written as 0s and 1s).
const char *const DigestSql =
    "SELECT COUNT(*), bit_xor(('x' || h)::bit(128))::text FROM (SELECT md5(concat_ws(chr(31), "
    "\"rowid\"::text, COALESCE(to_char(Data, 'YYYY-MM-DD'), ''), COALESCE(to_char(Time, "
    "'HH24:MI:SS'), ''), COALESCE(Userid::text, ''), COALESCE(UserName, ''), COALESCE(Kfil::text, "
    "''), COALESCE(Kind, ''), COALESCE(Ko::text, ''), COALESCE(encode(float8send(Summa), 'hex'), "
    "''), COALESCE(Text, ''), COALESCE(Hash, ''))) AS h FROM journal) AS rows";

// The rows go as SQLite holds them, each value in its own type: integers and reals in their
// exact text, texts (dates, times too) as stored; a logical value kept as 0 or 1 is a logical
// value to the server as well. On their way they are counted and summed (tally) and, for the
// journal, checked as they were sent (journal).
void copyTable(Source &source, const TableDef &t, Tally &tally, SentJournal *journal)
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
    CopyStream rows(t.name, cols, CopyStream::Into::TableMadeNow);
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
        if (journal)
            journal->row(rows.row());
        rows.endRow();
        tally.add(st);
    }
    if (rc != SQLITE_DONE)
        throw Error(QString("Ошибка чтения файла (%1): %2")
                        .arg(t.name, QString::fromUtf8(sqlite3_errmsg(db))));
    rows.finish();
}

// One line for the table, the rows sent against the server's count and sums; false when they
// disagree.
bool compareTable(const TableDef &t, const Tally &here, QString &line)
{
    const std::vector<Summed> &summed = here.summed;
    const int width = int(summed.size()) + 1;
    QSqlQuery q = Database::exec(summarySql(t, Database::dialect()));
    QVariantList there;
    if (q.next())
        for (int i = 0; i < width; ++i)
            there << q.value(i);
    q.finish();
    if (there.size() != width) {
        line = QString("%1: not counted").arg(t.name);
        return false;
    }
    const qint64 rows = here.rows;
    QStringList problems;
    if (there[0].toLongLong() != rows)
        problems << QString("%1 rows in the file, %2 on the server")
                        .arg(rows)
                        .arg(there[0].toLongLong());
    for (int i = 0; i < int(summed.size()); ++i) {
        const Summed &s = summed[i];
        const double a = here.any[i] ? here.sum(i) : 0, b = there[i + 1].toDouble();
        if (here.any[i] == there[i + 1].isNull() || !sameSum(a, b, s.money))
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
            sums << QString("%1 %2").arg(summed[i].column, sumText(here.sum(i), true));
    line = QString("%1: %2 rows, count and %3 sums agree%4")
               .arg(t.name)
               .arg(rows)
               .arg(summed.size())
               .arg(sums.isEmpty() ? QString() : " (" + sums.join(", ") + ")");
    return true;
}

// The journal's lines: the chain walked on the rows sent (its head and day totals as the
// server holds them), and the server's rows against the rows sent. Rows that differ there
// are walked on the server itself, which names them.
bool compareJournal(SentJournal &sent, QStringList &lines)
{
    QStringList findings = sent.finish();
    QSqlQuery q = Database::exec(DigestSql);
    const bool same = q.next() && q.value(0).toLongLong() == sent.rows &&
                      q.value(1).toString() == (sent.rows ? sent.digestBits() : QString());
    q.finish();
    if (!same) {
        for (const QString &f : Journal::verify())
            if (!findings.contains(f))
                findings << f;
        findings << "Протокол: строки на сервере не те, что в файле";
    }
    for (const QString &f : findings)
        lines << "journal: DISAGREE: " + f;
    if (findings.isEmpty())
        lines << "journal: chain intact";
    return findings.isEmpty();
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
            // The journal is walked on its way: the copy sends the columns the walk takes.
            if (columnsOf(Schema::table("journal")) != Journal::walkedColumns())
                throw Error("Столбцы протокола при переносе не те, что проверяет его цепочка.");
            SentJournal sent;
            std::vector<Tally> tallies;
            for (const TableDef &t : Schema::tables()) {
                const bool journal = t.name == QLatin1String("journal");
                tallies.emplace_back(t);
                copyTable(source, t, tallies.back(), journal ? &sent : nullptr);
                for (const QString &sql : Schema::indexStatements(t, d))
                    Database::exec(sql);
                for (const QString &sql : d.rowIdsFollow(t.name))
                    Database::exec(sql);
            }
            Database::exec("ALTER TABLE journal ENABLE TRIGGER journal_kept");
            bool agreed = true;
            for (int i = 0; i < int(Schema::tables().size()); ++i) {
                QString line;
                agreed = compareTable(Schema::tables()[i], tallies[i], line) && agreed;
                result.lines << line;
            }
            agreed = compareJournal(sent, result.lines) && agreed;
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
