/*
 * Moves a folder of old Paradox tables into a new database, which is committed only when nothing
 * was found wrong and the counts and sums stored match those read. Move::run first matches files
 * to the data model and checks their fields without touching the target; only if that yields no
 * finding does build run inside Database::createBuilt, creating the tables, copying, indexing,
 * comparing, and then setting counters and the journal. The phases share the list of Source
 * records, which carries the field mapping from openTables to copy and the row count and sums from
 * copy to compare. Trouble in the old data is collected as findings so that one run reports as
 * much as possible, while Error is kept for bad options and failing statements. Refused is thrown
 * inside the build to abandon it and is caught in run, which then returns a result with agreed
 * still false.
 */
#include "paradoxmigration.h"

#include "core/store/bulkinsert.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/store/paradoxtable.h"
#include "core/password.h"
#include "core/store/schema.h"
#include "core/store/serveraddress.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTime>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace kadrix::ParadoxMigration {

namespace {

// The tables of this program that the old database does not have.
const QStringList OwnTables = {"journal", "journalday", "journalhead"};

// Dates a shop's records can hold; anything else is a typing slip in the old program.
const QDate FirstDate(1900, 1, 1);
// Both bounds are inclusive: 31.12.2099 passes and 01.01.2100 becomes a finding. A date outside is
// reported and never clamped, so it stops the move until it is corrected in the old data.
const QDate LastDate(2099, 12, 31);

// The fields holding an operation number, which the operation counter must pass.
const QList<QPair<QString, QString>> OperationNumbers = {{"hisfoto", "Ko"},  {"prosklad", "Ko"},
                                                         {"nakladna", "Ko"}, {"hissklad", "Ko"},
                                                         {"naklvozv", "Ko"}, {"account", "Ko"}};

// A number field of money: every one but the discount's fraction.
bool isMoney(const TableDef &t, const FieldDef &f)
{
    // The distinction decides rounding in convert: a fraction of 0.125 treated as money would be
    // stored as 0.13, changing the discount. Integer fields give false here, though their sums are
    // compared too.
    return f.type == FieldType::Number && !(t.name == "bonus" && f.name == "Procent");
}

// Decides from the field types alone whether a column can be carried over, before a record is
// read. A false result becomes a finding in openTables, so build does not start and convert never
// meets a pairing this function refuses.
bool typeFits(FieldType to, int from)
{
    using P = ParadoxTable;
    switch (to) {
    case FieldType::Integer:
    // Old floating and BCD columns are accepted even for an integer field, because whether a value
    // has a fraction shows only per record; convert checks that.
    case FieldType::Number:
        return from == P::Short || from == P::Long || from == P::AutoInc || from == P::Number ||
               from == P::Currency || from == P::Bcd;
    case FieldType::Alpha:
        return from == P::Alpha;
    case FieldType::Logical:
        return from == P::Logical;
    case FieldType::Date:
        // A timestamp can feed a date field or a time field; convert then takes just the matching
        // half of it.
        return from == P::Date || from == P::Timestamp;
    case FieldType::Time:
        return from == P::Time || from == P::Timestamp;
    }
    return false;
}

QString typeNameOf(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
        return "целое";
    case FieldType::Number:
        return "число";
    case FieldType::Alpha:
        return "текст";
    case FieldType::Logical:
        return "логическое";
    case FieldType::Date:
        return "дата";
    case FieldType::Time:
        return "время";
    }
    return {};
}

// Text of an old value for a finding. An invalid date has no ISO form and would print as nothing,
// so it gets words instead; 15 significant digits show a double such as 0.1 as 0.1, without binary
// noise.
QString shown(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().isValid() ? v.toDate().toString(Qt::ISODate) : QString("нет такого дня");
    case QMetaType::QDateTime:
        return v.toDateTime().isValid() ? v.toDateTime().toString(Qt::ISODate)
                                        : QString("нет такого дня");
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

// One value of the old table as the new field stores it; problem set when it cannot be.
QVariant convert(const QVariant &in, const FieldDef &f, bool money, QString &problem)
{
    // A null stays null for every field type and is not a problem. A variant holding an invalid
    // date or time is not null in Qt 6, so it goes on to the range checks below.
    if (in.isNull())
        return in;
    switch (f.type) {
    case FieldType::Integer: {
        if (in.typeId() == QMetaType::LongLong) {
            const qint64 v = in.toLongLong();
            if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                problem = "целое число вне 32-битного диапазона";
            return v;
        }
        const double d = in.toDouble();
        // The finite test comes first and the range test precedes the cast, because converting an
        // infinite or too large double to an integer is undefined. So 12.0 gives 12, 12.5 is
        // refused for its fraction, and 3000000000.0 is refused for its range.
        if (!std::isfinite(d) || d != std::floor(d))
            problem = "в целом поле число с дробной частью";
        else if (d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max())
            problem = "целое число вне 32-битного диапазона";
        return problem.isEmpty() ? QVariant(qint64(d)) : QVariant();
    }
    case FieldType::Number: {
        if (in.typeId() == QMetaType::QString) { // a BCD value that is no number
            problem = "число не читается";
            return {};
        }
        const double d = in.toDouble();
        if (!std::isfinite(d) || std::abs(d) > 1e15) {
            problem = "число вне допустимого диапазона";
            return {};
        }
        // Money is rounded to whole hundredths, halves away from zero: 19.999 becomes 1999.9, then
        // 2000, then 20.00. The sums in copy are taken after this step, so the comparison covers
        // the rounded amounts and not the raw ones in the file.
        return money ? std::round(d * 100.0) / 100.0 : d;
    }
    case FieldType::Alpha: {
        const QString text = in.toString();
        // Text that is too long is reported, never cut. A size of 0 in the definition means no
        // limit is checked.
        if (f.size > 0 && text.size() > f.size)
            problem =
                QString("текст длиннее поля: %1 символов, в поле %2").arg(text.size()).arg(f.size);
        return text;
    }
    case FieldType::Logical:
        return in.toBool();
    case FieldType::Date: {
        const QDate d = in.typeId() == QMetaType::QDateTime ? in.toDateTime().date() : in.toDate();
        if (!d.isValid() || d < FirstDate || d > LastDate)
            problem = QString("дата вне допустимого диапазона (%1 — %2)")
                          .arg(FirstDate.toString("dd.MM.yyyy"), LastDate.toString("dd.MM.yyyy"));
        return d;
    }
    case FieldType::Time: {
        const QTime t = in.typeId() == QMetaType::QDateTime ? in.toDateTime().time() : in.toTime();
        if (!t.isValid())
            problem = "время вне суток";
        return t;
    }
    }
    return {};
}

// A table of the data model and the file it comes from.
struct Source
{
    // Points into the list that Schema::tables() gives, so that list must stay in place for as
    // long as the Move lives.
    const TableDef *def = nullptr;
    QString file; // the name in the folder; empty when missing
    std::unique_ptr<ParadoxTable> table;
    // An index of -1 makes copy store null in that field for every row, and the field's name goes
    // into absent for the report.
    std::vector<int> from; // per field of the definition: the old field's index, or -1
    QStringList ignored;   // old fields this program has no place for
    QStringList absent;    // fields of the definition the old table lacks
    // What was read, for the comparison: rows, and the sum of each integer and number field.
    qint64 rows = 0;
    // Entry k belongs to entry k of summedOf(*def), not to field k of the table; copy and compare
    // both build that list anew and rely on its order being the same.
    std::vector<double> sums;
};

// A field whose total is compared after the copy. The money flag only selects which totals are
// printed in the report line; how strictly a sum is compared depends on the field's type.
struct Summed
{
    int field;
    bool money;
};

std::vector<Summed> summedOf(const TableDef &t)
{
    std::vector<Summed> out;
    for (int i = 0; i < t.fields.size(); ++i)
        if (t.fields[i].type == FieldType::Integer || t.fields[i].type == FieldType::Number)
            out.push_back({i, isMoney(t, t.fields[i])});
    return out;
}

// The two sides may add the same doubles in a different order, so their last digits can differ.
// Integers are compared as whole numbers; other sums may differ by less than 0.005, or by 1e-12 of
// the total, which is the wider limit only above 5e9: for a total of 1e12 it allows 1.
bool sameSum(double a, double b, bool integer)
{
    if (integer)
        return std::llround(a) == std::llround(b);
    return std::abs(a - b) < 0.005 || std::abs(a - b) <= 1e-12 * std::abs(a);
}

// Raised inside the new database's transaction to roll it back.
struct Refused
{
};

// One move, meant to be run once: the findings, sources and administrator gathered by run stay in
// the members and are not reset. It holds the options by reference, so they must outlive it.
class Move
{
public:
    explicit Move(const Options &o) : m_o(o) {}

    Result run()
    {
        // These checks raise Error before a table is opened or the target is created, so a wrong
        // option leaves everything as it was. An existing file is never overwritten; a server
        // address is not a path, so the file test is skipped for it.
        const QFileInfo folder(m_o.folder);
        if (!folder.isDir())
            throw Error(QString("Папка старой программы не найдена: %1").arg(m_o.folder));
        if (!ServerAddress::isUrl(m_o.target) && QFileInfo::exists(m_o.target))
            throw Error(QString("Файл уже существует, база данных не создана: %1").arg(m_o.target));
        if (m_o.adminName.trimmed().isEmpty())
            throw Error("Не задано имя администратора.");
        if (const QString p =
                Password::adminPasswordProblem(m_o.adminName.trimmed(), m_o.adminPassword);
            !p.isEmpty())
            throw Error(p);
        findTables();
        openTables();
        // A finding from the folder or from the table headers already rules the move out, so the
        // target is not created at all and the caller gets the findings with agreed false.
        if (m_result.findings == 0) {
            try {
                Database::createBuilt(m_o.target, [this] { build(); });
                Database::close();
                // Set only after createBuilt has returned normally, so an exception at any point
                // of the build leaves it false.
                m_result.agreed = true;
            } catch (const Refused &) {
                // Not an error for the caller: the reasons are already in the findings or in the
                // report lines, and the result is returned as usual. Every other exception is
                // passed on below, once the database is closed.
                Database::close();
            } catch (...) {
                Database::close();
                throw;
            }
        }
        return m_result;
    }

private:
    void line(const QString &text)
    {
        m_result.lines << text;
        if (m_o.line)
            m_o.line(text);
    }
    // Counts every finding but keeps only the first FirstFindings of them in the result, so a
    // badly damaged table cannot fill memory; the callback still gets each one. Record 0 means the
    // finding concerns the whole table, and records are otherwise numbered from 1.
    void find(const QString &table, int record, const QString &field, const QString &value,
              const QString &problem)
    {
        const Finding f{table, record, field, value, problem};
        ++m_result.findings;
        if (m_result.first.size() < FirstFindings)
            m_result.first << f;
        if (m_o.finding)
            m_o.finding(f);
    }

    void findTables()
    {
        const QDir dir(m_o.folder);
        // Keyed without regard to case because a file system that tells case apart can hold both
        // USERS.DB and users.db. Those land under one key and are reported as duplicates, since
        // nothing tells which of them is current.
        QHash<QString, QStringList> files; // base name in lower case -> the files
        for (const QString &name : dir.entryList(QDir::Files | QDir::Readable | QDir::Hidden))
            if (name.endsWith(".db", Qt::CaseInsensitive))
                files[name.chopped(3).toLower()] << name;
        const QStringList optional = optionalTables();
        for (const TableDef &t : Schema::tables()) {
            if (OwnTables.contains(t.name))
                continue;
            Source s;
            s.def = &t;
            // Taking the entry out of the hash leaves just the files that match no table of the
            // old program, which are listed afterwards as not moved. A file named like one of
            // OwnTables is among them, since those tables are skipped before this point.
            const QStringList found = files.take(t.name);
            if (found.size() > 1)
                find(found.join(", "), 0, {}, {},
                     "в папке несколько файлов одной таблицы; оставьте один");
            else if (found.size() == 1)
                s.file = found.first();
            else if (!optional.contains(t.name))
                find(t.fileName, 0, {}, {}, "таблица не найдена в папке");
            // Pushed even when no file was found: a missing optional table is created empty, and
            // compare then expects 0 rows in it.
            m_sources.push_back(std::move(s));
        }
        QStringList unknown;
        for (const QStringList &names : std::as_const(files))
            unknown += names;
        unknown.sort(Qt::CaseInsensitive);
        if (!unknown.isEmpty())
            line(QString("not moved (unknown tables): %1").arg(unknown.join(", ")));
    }

    void openTables()
    {
        const QDir dir(m_o.folder);
        for (Source &s : m_sources) {
            if (s.file.isEmpty())
                continue;
            try {
                s.table = std::make_unique<ParadoxTable>(dir.filePath(s.file));
            } catch (const Error &e) {
                // A table that cannot be opened is recorded and the loop goes on, so the rest are
                // still checked in the same run. Its table pointer stays null, but build is not
                // reached after a finding.
                find(s.file, 0, {}, {}, e.message());
                continue;
            }
            ParadoxTable &pt = *s.table;
            if (pt.isProtected() && !pt.acceptsPassword(m_o.tablePassword))
                find(s.file, 0, {}, {},
                     m_o.tablePassword.isEmpty()
                         ? QString("таблица защищена паролем, а пароль таблиц не задан (настройка "
                                   "tablePassword или файл пароля)")
                         : QString("таблица защищена паролем, заданный пароль таблиц не подходит"));
            bool hasText = false;
            const TableDef &t = *s.def;
            s.from.assign(t.fields.size(), -1);
            for (int j = 0; j < pt.fields().size(); ++j) {
                const ParadoxTable::Field &old = pt.fields()[j];
                const int i = t.fieldIndex(old.name);
                // Fields are matched by name, so their order in the old table does not matter. An
                // unknown field is no finding; it is only named in the report as not moved.
                if (i < 0) {
                    s.ignored << old.name;
                    continue;
                }
                // Without this test the later field of the same name would silently replace the
                // earlier one as the source of the values.
                if (s.from[i] >= 0) {
                    find(s.file, 0, old.name, {}, "поле повторяется в таблице");
                    continue;
                }
                s.from[i] = j;
                if (!typeFits(t.fields[i].type, old.type))
                    find(s.file, 0, old.name, ParadoxTable::typeName(old.type),
                         QString("поле типа %1 не переносится в поле типа «%2»")
                             .arg(ParadoxTable::typeName(old.type), typeNameOf(t.fields[i].type)));
                hasText = hasText || old.type == ParadoxTable::Alpha;
            }
            for (int i = 0; i < t.fields.size(); ++i)
                if (s.from[i] < 0)
                    s.absent << t.fields[i].name;
            // The code page matters only when text is really carried over; a table whose only text
            // fields are ignored passes with any code page.
            if (hasText && !pt.decodesCodePage())
                find(s.file, 0, {}, QString::number(pt.codePage()),
                     QString("кодовая страница %1 не поддерживается (нужна 866 или 1251)")
                         .arg(pt.codePage()));
            m_total += pt.recordCount();
        }
    }

    // Runs inside the transaction of createBuilt, and the order matters. Rows go in before the
    // indexes, which are cheaper to build over a full table; the comparison comes before
    // continueCounters, which may add rows to genauto and counter that were never read from the
    // files.
    void build()
    {
        const Dialect &d = Database::dialect();
        for (const QString &sql : d.storeStatements())
            Database::exec(sql);
        for (const TableDef &t : Schema::tables()) {
            Database::exec(Schema::createTableStatement(t, t.name, d));
            for (const QString &sql : Schema::triggerStatements(t, d))
                Database::exec(sql);
        }
        Database::exec("INSERT INTO journalhead (Lastrow, Hash) VALUES (0, '')");
        for (Source &s : m_sources)
            copy(s);
        // Looked at only when the data is otherwise sound, because a bad row is skipped before
        // takeUser sees it, and a missing administrator might then be a mere consequence of that.
        if (m_result.findings == 0 && !m_admin.isValid())
            find(s_users(), 0, "UserName", m_o.adminName,
                 m_adminNotA ? QString("пользователь не администратор (UserType не \"A\")")
                             : QString("в таблице нет такого пользователя"));
        if (m_result.findings > 0)
            throw Refused();
        for (const TableDef &t : Schema::tables()) {
            for (const QString &sql : Schema::indexStatements(t, d))
                Database::exec(sql);
            // The copy supplied row ids itself, so the database's own numbering must be moved past
            // them before continueCounters inserts rows without giving an id.
            for (const QString &sql : d.rowIdsFollow(t.name))
                Database::exec(sql);
        }
        bool agreed = true;
        for (Source &s : m_sources)
            agreed = compare(s) && agreed;
        if (!agreed)
            throw Refused();
        continueCounters();
        journal();
    }

    QString s_users() const
    {
        for (const Source &s : m_sources)
            if (s.def->name == "users")
                return s.file.isEmpty() ? s.def->fileName : s.file;
        return "users.DB";
    }

    void copy(Source &s)
    {
        const TableDef &t = *s.def;
        const std::vector<Summed> summed = summedOf(t);
        // Done before the return for a missing table, because compare reads one sum per summed
        // field from every source.
        s.sums.assign(summed.size(), 0.0);
        if (!s.table)
            return;
        ParadoxTable &pt = *s.table;
        const QStringList folded = Schema::foldedFields(t);
        // The order of columns here is the order in which each row is filled below: row id, the
        // fields of the definition, then the folded copies. Field i is therefore at out[i + 1].
        QStringList cols{"rowid"};
        for (const FieldDef &f : t.fields)
            cols << f.name;
        for (const QString &f : folded)
            cols << Schema::foldColumn(t, f);
        std::vector<int> foldOf;
        for (const QString &f : folded)
            foldOf.push_back(t.fieldIndex(f));
        const bool users = t.name == "users";
        const bool clients = t.name == "klient";
        const int passw = t.fieldIndex("Passw");
        const QString adminFolded = foldCase(m_o.adminName.trimmed());
        QHash<qint64, int> clientNumbers;

        BulkInsert rows(t.name, cols);
        std::vector<QVariant> in;
        QVariantList out;
        const int width = int(t.fields.size());
        qint64 rowid = 0;
        for (int n = 0; n < pt.recordCount(); ++n) {
            if (!pt.read(n, in)) {
                find(s.file, n + 1, {}, {}, "запись не читается (повреждена)");
                continue;
            }
            out.clear();
            // Row ids follow the order of the file from 1. A skipped row can leave a gap, but it
            // also leaves a finding, so a committed table is numbered without gaps.
            out << ++rowid;
            bool sound = true;
            for (int i = 0; i < width; ++i) {
                const FieldDef &f = t.fields[i];
                const int j = s.from[i];
                // Old passwords are not carried over: the field is stored as null for every user,
                // and takeUser then fills it for the administrator alone.
                if (j < 0 || (users && i == passw)) {
                    out << QVariant();
                    continue;
                }
                QString problem;
                const QVariant v = convert(in[size_t(j)], f, isMoney(t, f), problem);
                if (!problem.isEmpty()) {
                    find(s.file, n + 1, pt.fields()[j].name, shown(in[size_t(j)]), problem);
                    sound = false;
                }
                out << v;
            }
            // The whole row has been converted by now, so a record with several bad fields yields
            // a finding for each of them.
            if (!sound)
                continue;
            if (clients && !out[1].isNull()) {
                const qint64 code = out[1].toLongLong();
                // The hash maps a client number to the record that first had it. Records count
                // from 1, so 0 can stand for not seen: with number 25 in records 4 and 9, record 9
                // is reported and points to record 4. Rows with no number are not compared.
                if (const int first = clientNumbers.value(code, 0); first > 0)
                    find(s.file, n + 1, pt.fields()[size_t(s.from[0])].name, QString::number(code),
                         QString("номер клиента уже есть в записи %1").arg(first));
                else
                    clientNumbers.insert(code, n + 1);
            }
            if (users)
                takeUser(out, adminFolded);
            for (int k : foldOf)
                out << (out[k + 1].isNull() ? QVariant()
                                            : QVariant(foldCase(out[k + 1].toString())));
            // Rows and sums are counted from the converted values on their way out, so compare
            // sets what was sent against what the database holds.
            ++s.rows;
            for (size_t k = 0; k < summed.size(); ++k)
                s.sums[k] += out[summed[k].field + 1].toDouble();
            // After the first finding nothing more is sent, since the transaction will be rolled
            // back; reading and checking continue to complete the list of findings.
            if (m_result.findings == 0)
                rows.row(out);
            if (++m_done % 4096 == 0 && m_o.progress)
                m_o.progress(m_done, m_total);
        }
        if (m_result.findings == 0)
            rows.flush();
        if (m_o.progress)
            m_o.progress(m_done, m_total);
    }

    // The administrator doing the move gets the new password and access; the first row of
    // that name counts, as at the sign-in.
    void takeUser(QVariantList &out, const QString &adminFolded)
    {
        const TableDef &t = Schema::table("users");
        const auto at = [&](const char *field) { return t.fieldIndex(field) + 1; };
        if (m_admin.isValid() || foldCase(out[at("UserName")].toString().trimmed()) != adminFolded)
            return;
        if (out[at("UserType")].toString().trimmed().compare("A", Qt::CaseInsensitive) != 0) {
            // Remembered only to word the finding in build: it tells a user who exists without
            // being an administrator from a name that is not in the table.
            m_adminNotA = true;
            return;
        }
        m_admin = out[at("UserId")];
        m_adminName = out[at("UserName")].toString();
        m_adminKfil = out[at("Kodfil")];
        out[at("Passw")] = Password::hash(m_o.adminPassword);
        out[at("Dopusk")] = true;
    }

    bool compare(const Source &s)
    {
        const TableDef &t = *s.def;
        const Dialect &d = Database::dialect();
        const std::vector<Summed> summed = summedOf(t);
        // The count is column 0, so sum k is read from column k + 1. Casting to double makes the
        // database add in the same kind of number as copy did. Over an empty table SUM gives null,
        // which reads as 0 and matches the untouched sums.
        QStringList parts{"COUNT(*)"};
        for (const Summed &x : summed)
            parts
                << QString("SUM(CAST(%1 AS DOUBLE PRECISION))").arg(d.name(t.fields[x.field].name));
        QSqlQuery q =
            Database::exec(QString("SELECT %1 FROM \"%2\"").arg(parts.join(", "), t.name));
        QStringList problems;
        if (!q.next()) {
            problems << "not counted";
        } else {
            if (q.value(0).toLongLong() != s.rows)
                problems
                    << QString("%1 rows read, %2 stored").arg(s.rows).arg(q.value(0).toLongLong());
            for (size_t k = 0; k < summed.size(); ++k) {
                const double stored = q.value(int(k) + 1).toDouble();
                const bool integer = t.fields[summed[k].field].type == FieldType::Integer;
                if (!sameSum(s.sums[k], stored, integer))
                    problems << QString("sum of %1 %2 read, %3 stored")
                                    .arg(t.fields[summed[k].field].name)
                                    .arg(s.sums[k], 0, 'f', integer ? 0 : 2)
                                    .arg(stored, 0, 'f', integer ? 0 : 2);
            }
        }
        const QString from = s.file.isEmpty()
                                 ? QString("not in the folder, created empty")
                                 : QString("%1, code page %2").arg(s.file).arg(s.table->codePage());
        if (!problems.isEmpty()) {
            line(QString("%1 (%2): DISAGREE: %3").arg(t.name, from, problems.join("; ")));
            return false;
        }
        QStringList money;
        for (size_t k = 0; k < summed.size(); ++k)
            if (summed[k].money)
                money << QString("%1 %2").arg(t.fields[summed[k].field].name,
                                              QString::number(s.sums[k], 'f', 2));
        QString text = QString("%1 (%2): %3 rows, count and %4 sums agree")
                           .arg(t.name, from)
                           .arg(s.rows)
                           .arg(summed.size());
        if (!money.isEmpty())
            text += " (" + money.join(", ") + ")";
        if (!s.absent.isEmpty() && !s.file.isEmpty())
            text += "; left empty: " + s.absent.join(", ");
        if (!s.ignored.isEmpty())
            text += "; not moved: " + s.ignored.join(", ");
        if (t.name == "users")
            text += QString("; new password for %1, the others set theirs through the "
                            "administrator")
                        .arg(m_adminName);
        line(text);
        return true;
    }

    // New operations never take a number an old one has: the counter goes on from the highest
    // of its value and every operation number in the tables. The one-row tables get their row.
    void continueCounters()
    {
        // One query takes the highest number over all six tables. If they reach 57 and the counter
        // stands at 40, it is raised to 57; standing at 60, it is kept. When the tables hold no
        // number at all, the null maximum reads as 0.
        QStringList parts;
        for (const auto &[table, field] : OperationNumbers)
            parts << QString("SELECT MAX(%1) AS m FROM %2").arg(field, table);
        const qint64 highest =
            Database::scalar(
                QString("SELECT MAX(m) FROM (%1) AS numbers").arg(parts.join(" UNION ALL ")))
                .toLongLong();
        const QVariant auto_ = Database::scalar(
            "SELECT AUTO FROM genauto WHERE \"rowid\" = (SELECT MIN(\"rowid\") FROM genauto)");
        if (Database::scalar("SELECT COUNT(*) FROM genauto").toLongLong() == 0) {
            Database::exec("INSERT INTO genauto (AUTO) VALUES (?)", {highest});
            line(QString("genauto: the operation counter starts at %1, the highest operation "
                         "number in the tables")
                     .arg(highest));
        } else if (auto_.isNull() || auto_.toLongLong() < highest) {
            Database::exec("UPDATE genauto SET AUTO = ? WHERE \"rowid\" = (SELECT "
                           "MIN(\"rowid\") FROM genauto)",
                           {highest});
            line(QString("genauto: the operation counter goes on from %1, the highest operation "
                         "number in the tables (it stood at %2)")
                     .arg(highest)
                     .arg(auto_.isNull() ? QString("nothing") : auto_.toString()));
        } else {
            line(QString("genauto: the operation counter goes on from %1").arg(auto_.toLongLong()));
        }
        if (Database::scalar("SELECT COUNT(*) FROM counter").toLongLong() == 0) {
            Database::exec("INSERT INTO counter (Foto, Film) VALUES (0, 0)");
            line("counter: no row in the old table; the running counters start at 0");
        }
    }

    // Comes last in the build and in the same transaction, so the entry exists only if the copy
    // does. It is written in the name of the administrator found by takeUser, with the folder and
    // the row counts of the tables that had rows.
    void journal()
    {
        QStringList counts;
        for (const Source &s : m_sources)
            if (s.rows > 0)
                counts << QString("%1 %2").arg(s.def->name).arg(s.rows);
        Journal::appendAs(
            m_admin, m_adminName, m_adminKfil, Journal::Migration, {}, 0,
            QString("Перенос из %1: %2")
                .arg(QDir::toNativeSeparators(QFileInfo(m_o.folder).absoluteFilePath()),
                     counts.join(", ")));
    }

    const Options &m_o;
    Result m_result;
    std::vector<Source> m_sources;
    qint64 m_total = 0;
    qint64 m_done = 0;
    QVariant m_admin, m_adminKfil;
    QString m_adminName;
    bool m_adminNotA = false;
};

} // namespace

// Names as in the data model, not file names. A table listed here may be missing from the folder
// without a finding, while a damaged or duplicated file of it is still reported.
QStringList optionalTables()
{
    return {"insklad", "podarok", "input"};
}

// Leaves out the parts that are not set. Record 7, field Ko and value 1.5 of nakladna.DB give
// "nakladna.DB, запись 7, поле Ko (1.5): " and the problem; a finding about a whole table gives
// just its name and the problem.
QString describe(const Finding &f)
{
    QString out = f.table;
    if (f.record > 0)
        out += QString(", запись %1").arg(f.record);
    if (!f.field.isEmpty())
        out += QString(", поле %1").arg(f.field);
    if (!f.value.isEmpty())
        out += QString(" (%1)").arg(f.value);
    return out + ": " + f.problem;
}

Result run(const Options &options)
{
    return Move(options).run();
}

} // namespace kadrix::ParadoxMigration
