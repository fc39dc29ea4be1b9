#include "app/reportlayouts.h"
#include "cash/cashsums.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/demodata.h"
#include "core/store/dialect.h"
#include "core/journal/journalfilter.h"
#include "core/report/reportregistry.h"
#include "core/store/schema.h"
#include "core/settings.h"
#include "exchange/exchange.h"
#include "support/teststore.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

struct Statement
{
    QString sql;
    QVariantList values;
};

bool hasDate(const QVariantList &values)
{
    static const QRegularExpression iso("^\\d{4}-\\d{2}-\\d{2}$");
    for (const QVariant &v : values)
        if (v.typeId() == QMetaType::QDate || iso.match(v.toString()).hasMatch())
            return true;
    return false;
}

// The statement's tables under the names its plan calls them by (an alias, or the table).
QHash<QString, QString> tablesByAlias(const QString &sql)
{
    static const QRegularExpression from(
        "(?:\\bFROM|\\bJOIN|,)\\s*\"?(\\w+)\"?(?:\\s+(?:AS\\s+)?(?!WHERE\\b|ON\\b|JOIN\\b|LEFT\\b|"
        "INNER\\b|GROUP\\b|ORDER\\b|UNION\\b|LIMIT\\b)(\\w+))?",
        QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QString> out;
    for (auto it = from.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        const QString table = m.captured(1).toLower();
        out.insert(table, table);
        if (!m.captured(2).isEmpty())
            out.insert(m.captured(2).toLower(), table);
    }
    return out;
}

// The values written into the text, for a server's EXPLAIN (which cannot be prepared).
QString withLiterals(const QString &sql, const QVariantList &values)
{
    QString out;
    int next = 0;
    bool quoted = false;
    for (const QChar c : sql) {
        if (c == '\'')
            quoted = !quoted;
        if (c != '?' || quoted || next >= values.size()) {
            out += c;
            continue;
        }
        const QVariant v = Database::toStore(values[next++]);
        if (v.isNull() || !v.isValid())
            out += "NULL";
        else if (v.typeId() == QMetaType::Bool)
            out += v.toBool() ? "true" : "false";
        else if (v.typeId() == QMetaType::QString)
            out += "'" + v.toString().replace('\'', "''") + "'";
        else
            out += v.toString();
    }
    return out;
}

class PeriodPlansTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Settings::resetOverrides();
        Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        m_path = test::testDatabase(m_dir, m_server);
        if (m_path.isEmpty())
            GTEST_SKIP() << test::NoTestServer;
        Settings::setDatabasePath(m_path);
        Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0)));
        // A year of a shop large enough that reading a whole table is plainly not the way to
        // a week of it.
        Database::create(m_path, "admin", "secret", [] { fillDemo({2000, 20000, 20000, 20000}); });
    }
    void TearDown() override
    {
        Database::setStatementObserver({});
        Database::close();
        m_server.drop();
        Clock::set({});
        Settings::resetOverrides();
    }

    // The tables a period query must not read whole: every one with more rows than a
    // screenful of days.
    QSet<QString> bigTables() const
    {
        QSet<QString> big;
        for (const TableDef &t : Schema::tables())
            if (Database::scalar(QString("SELECT COUNT(*) FROM \"%1\"").arg(t.name)).toLongLong() >
                2000)
                big.insert(t.name);
        return big;
    }

    // What is wrong with the statement's plan on the file: a big table read whole (a scan,
    // also of one of its indexes), or reached, without a bound on a date, through an index
    // whose key matches more than a hundredth of its rows (the paid mark, true of nearly
    // every row). Empty when sound.
    QStringList fileFaults(const Statement &s, const QSet<QString> &big)
    {
        QSqlQuery q(Database::connection());
        q.prepare("EXPLAIN QUERY PLAN " + s.sql);
        for (const QVariant &v : s.values)
            q.addBindValue(Database::toStore(v));
        EXPECT_TRUE(q.exec()) << s.sql.toStdString();
        const QHash<QString, QString> tables = tablesByAlias(s.sql);
        static const QRegularExpression line(
            "^(SCAN|SEARCH) (\\w+)(?: USING (?:COVERING )?INDEX (\\w+))?(?: \\((.*)\\))?");
        static const QRegularExpression byDate("\\bData\\w*[=<>]",
                                               QRegularExpression::CaseInsensitiveOption);
        QStringList faults;
        while (q.next()) {
            const QString detail = q.value(3).toString();
            const auto m = line.match(detail);
            if (!m.hasMatch())
                continue;
            const QString table = tables.value(m.captured(2).toLower());
            if (!big.contains(table))
                continue;
            if (m.captured(1) == "SCAN" ||
                (!m.captured(3).isEmpty() && !byDate.match(m.captured(4)).hasMatch() &&
                 keyShare(m.captured(3)) > 0.01))
                faults << detail;
        }
        return faults;
    }

    // The same on a server: a big table read whole (a sequential scan), or reached through
    // such an index of its own (a small table's, such as the tariffs' a row is joined to, may
    // match many of its few rows).
    QStringList serverFaults(const Statement &s, const QSet<QString> &big)
    {
        QSqlQuery q = Database::exec("EXPLAIN " + withLiterals(s.sql, s.values));
        QStringList plan;
        while (q.next())
            plan << q.value(0).toString().trimmed();
        static const QRegularExpression seq("Seq Scan on (\\w+)");
        static const QRegularExpression index(
            "Index (?:Only )?Scan(?: Backward)? (?:using|on) (\\w+)");
        static const QRegularExpression byDate("\\(data\\w* [=<>]");
        QStringList faults;
        for (int i = 0; i < plan.size(); ++i) {
            if (const auto m = seq.match(plan[i]); m.hasMatch() && big.contains(m.captured(1)))
                faults << plan[i];
            const auto m = index.match(plan[i]);
            if (!m.hasMatch())
                continue;
            // The node's conditions follow it, up to the next node.
            bool dated = false;
            for (int j = i + 1; j < plan.size() && !plan[j].startsWith("->"); ++j)
                dated |= plan[j].contains(byDate);
            if (!dated && big.contains(indexTable(m.captured(1))) && keyShare(m.captured(1)) > 0.01)
                faults << plan[i];
        }
        return faults;
    }

    // The table of a server's index.
    QString indexTable(const QString &index)
    {
        return Database::scalar("SELECT t.relname FROM pg_index i JOIN pg_class c ON c.oid = "
                                "i.indexrelid JOIN pg_class t ON t.oid = i.indrelid WHERE "
                                "c.relname = ?",
                                {index.toLower()})
            .toString();
    }

    // The share of its table's rows one key of the index's first column matches on average,
    // counted from the rows themselves (not from the planner's figures).
    double keyShare(const QString &index)
    {
        const QString key = index.toLower();
        if (m_share.contains(key))
            return m_share.value(key);
        QString table, column;
        if (Database::dialect().isServer()) {
            QSqlQuery q = Database::exec(
                "SELECT t.relname, a.attname FROM pg_index i JOIN pg_class c ON c.oid = "
                "i.indexrelid JOIN pg_class t ON t.oid = i.indrelid JOIN pg_attribute a ON "
                "a.attrelid = i.indrelid AND a.attnum = i.indkey[0] WHERE c.relname = ?",
                {key});
            if (q.next()) {
                table = q.value(0).toString();
                column = q.value(1).toString();
            }
        } else {
            table = Database::scalar("SELECT tbl_name FROM sqlite_schema WHERE type = 'index' "
                                     "AND name = ?",
                                     {index})
                        .toString();
            QSqlQuery q = Database::exec(QString("PRAGMA index_info(\"%1\")").arg(index));
            if (q.next())
                column = q.value(2).toString();
        }
        double share = 0;
        if (!table.isEmpty() && !column.isEmpty()) {
            QSqlQuery q = Database::exec(
                QString("SELECT COUNT(*), COUNT(DISTINCT \"%1\") FROM \"%2\"").arg(column, table));
            if (q.next() && q.value(0).toDouble() > 0 && q.value(1).toDouble() > 0)
                share = 1 / q.value(1).toDouble();
        }
        m_share.insert(key, share);
        return share;
    }

private:
    QHash<QString, double> m_share;
    QTemporaryDir m_dir;
    test::ScratchServerDatabase m_server;
    QString m_path;
};

// Every statement that the cash desk, the printed period reports, the export and the journal
// screen run for a day reads that day through the index of its date, on the file with the
// planner's figures the program keeps and on the server with its own. (Over a month or a
// year, reading a table whole and joining by hash is the server's sound choice.)
TEST_F(PeriodPlansTest, EveryPeriodQueryReadsThePeriodByItsDate)
{
    const QDate day = QDate::fromString(
        Database::scalar("SELECT Dataopl FROM hisfoto WHERE Dataopl IS NOT NULL GROUP BY "
                         "Dataopl ORDER BY COUNT(*) DESC, Dataopl LIMIT 1")
            .toString(),
        Qt::ISODate);
    ASSERT_TRUE(day.isValid());

    QList<Statement> statements;
    QSet<QString> seen;
    Database::setStatementObserver([&](const QString &sql, const QVariantList &values) {
        const QString key = sql.simplified();
        if (hasDate(values) && key.startsWith("SELECT", Qt::CaseInsensitive) &&
            !seen.contains(key)) {
            seen.insert(key);
            statements << Statement{sql, values};
        }
    });

    CashDesk::sums(day);
    registerReportLayouts();
    int reports = 0;
    for (const QString &name : ReportRegistry::names()) {
        const ReportEntry *entry = ReportRegistry::find(name);
        QVariantHash values;
        for (const ReportParameter &p : entry->parameters)
            if (p.type == FieldType::Date)
                values.insert(p.name, day);
        if (values.isEmpty() || values.size() != entry->parameters.size())
            continue;
        entry->render(values, {});
        ++reports;
    }
    EXPECT_GE(reports, 10);
    QTemporaryDir exchange;
    CreateExportTemplates(exchange.path());
    ExportOperations(exchange.path(), day, day);
    JournalFilter filter{day, day, {}, {}, {}};
    filter.totals();
    {
        Query list;
        list.setSql(filter.listSql());
        const QVariantList v = filter.values();
        for (int i = 0; i < v.size(); ++i)
            list.setParam(QString("p%1").arg(i), v[i]);
        list.open();
        list.close();
    }
    Database::setStatementObserver({});
    ASSERT_GE(statements.size(), 20);

    const QSet<QString> big = bigTables();
    for (const Statement &s : statements) {
        const QStringList faults =
            Database::dialect().isServer() ? serverFaults(s, big) : fileFaults(s, big);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString() << "\nin\n"
                                      << s.sql.toStdString();
    }
}

} // namespace
