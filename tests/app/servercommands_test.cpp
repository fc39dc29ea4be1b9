// The command line on a PostgreSQL server: a shop moved from its file, a demo shop, the check,
// the backup's refusal (skipped without a server, see support/serverdatabase.h).

#include "app/reportlayouts.h"
#include "app/runcommand.h"
#include "clients/invoice.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/journal/journal.h"
#include "core/report/reportregistry.h"
#include "core/store/schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "support/serverdatabase.h"

#include <gmock/gmock.h>

using namespace kadrix;
using ::testing::HasSubstr;

namespace {

const QStringList DemoSizes = {"--clients", "40",  "--orders",    "300",
                               "--sales",   "300", "--movements", "300"};

class ServerCommandsTest : public test::ServerDatabase
{
protected:
    void SetUp() override
    {
        test::ServerDatabase::SetUp();
        if (IsSkipped())
            return;
        Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0)));
        m_file = m_dir.filePath("foto.sqlite");
    }
    void TearDown() override
    {
        Clock::set({});
        test::ServerDatabase::TearDown();
    }

    int run(QStringList args, std::string *out = nullptr)
    {
        return test::runCommand(args, out, "secret12\n");
    }
    int demo(const QString &database)
    {
        return run(QStringList{"demo", "--database", database, "--admin", "boss"} + DemoSizes);
    }

    // Every row of the open store's table, in row id order, each value in one text form
    // whatever store it came from.
    static QStringList dump(const TableDef &t, const QStringList &skip = {})
    {
        QStringList cols{"\"rowid\""};
        for (const FieldDef &f : t.fields)
            if (!skip.contains(f.name))
                cols << Database::dialect().name(f.name);
        QSqlQuery q = Database::exec(
            QString("SELECT %1 FROM %2 ORDER BY \"rowid\"").arg(cols.join(", "), t.name));
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < cols.size(); ++i) {
                const QVariant v = q.value(i);
                const int field = i == 0 ? -1 : t.fieldIndex(QString(cols[i]).remove('"'));
                const FieldType type = field < 0 ? FieldType::Integer : t.fields[field].type;
                if (v.isNull())
                    row << "null";
                else if (type == FieldType::Logical)
                    row << (v.toBool() ? "true" : "false");
                else if (type == FieldType::Number)
                    row << QString::number(v.toDouble(), 'g', 17);
                else if (v.typeId() == QMetaType::QDate)
                    row << v.toDate().toString(Qt::ISODate);
                else if (v.typeId() == QMetaType::QTime)
                    row << v.toTime().toString("HH:mm:ss");
                else
                    row << v.toString();
            }
            rows << row.join('|');
        }
        return rows;
    }
    static QHash<QString, QStringList> dumpAll(const QString &database,
                                               const QStringList &skip = {})
    {
        Database::open(database);
        QHash<QString, QStringList> all;
        for (const TableDef &t : Schema::tables())
            all.insert(t.name, dump(t, skip));
        Database::close();
        return all;
    }
    // Where two dumps part, in words; empty when they are the same.
    static std::string difference(const QStringList &a, const QStringList &b)
    {
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
            if (a.value(i, "(none)") != b.value(i, "(none)"))
                return QString("row %1: %2 against %3")
                    .arg(i)
                    .arg(a.value(i, "(none)"), b.value(i, "(none)"))
                    .toStdString();
        return {};
    }
    QByteArray fileState() const
    {
        QCryptographicHash h(QCryptographicHash::Sha256);
        QFile f(m_file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        h.addData(&f);
        return h.result().toHex() + ' ' +
               QDir(m_dir.path()).entryList(QDir::Files).join(' ').toUtf8();
    }

    QTemporaryDir m_dir;
    QString m_file;
};

// The shop arrives whole: every row under its row id with every value, the journal's chain
// holds there and goes on, new rows are numbered after the copied ones, and the shop's rules
// are checked on the server. The file is not touched.
TEST_F(ServerCommandsTest, MigrateCarriesTheShopOverWithEveryCheckAgreeing)
{
    ASSERT_EQ(demo(m_file), 0);
    Database::open(m_file);
    Journal::record(Journal::Backup, {}, 0, "Резервная копия: перед переносом");
    Journal::record(Journal::Export, 41, 12.5, "Выгрузка\tс табуляцией\nи строкой");
    Database::close();
    const QByteArray before = fileState();
    const QHash<QString, QStringList> rows = dumpAll(m_file);

    std::string out;
    ASSERT_EQ(run({"migrate", "--from", m_file, "--to", m_url}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("klient: 40 rows, count and"));
    EXPECT_THAT(out, HasSubstr("journal: chain intact"));
    EXPECT_THAT(out, HasSubstr("every check agrees"));
    EXPECT_EQ(fileState(), before);

    const QHash<QString, QStringList> copied = dumpAll(m_url);
    for (const TableDef &t : Schema::tables())
        EXPECT_EQ(difference(copied.value(t.name), rows.value(t.name)), "") << t.name.toStdString();

    Database::open(m_url);
    // The folded copies the case-insensitive search goes by came along (and stay true).
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient WHERE Klname_fold IS DISTINCT FROM "
                               "lower(Klname)")
                  .toInt(),
              0);
    const qint64 last = Database::scalar("SELECT MAX(\"rowid\") FROM hisfoto").toLongLong();
    EXPECT_EQ(Database::scalar("INSERT INTO hisfoto (Kodkl, Ko) VALUES (1, 999999) RETURNING "
                               "\"rowid\"")
                  .toLongLong(),
              last + 1);
    Journal::record(Journal::Order, 999999, 0, "На сервере"); // the order's row, as the check asks
    EXPECT_EQ(Journal::verify(), QStringList());
    Database::close();

    ASSERT_EQ(run({"check", "--database", m_url}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("All checks passed."));
    admin("DELETE FROM hissklad WHERE koper = 3 AND ko = (SELECT MIN(ko) FROM prosklad)");
    EXPECT_EQ(run({"check", "--database", m_url}, &out), 1);
    EXPECT_THAT(out, HasSubstr("нет движения продажи (Koper 3)"));
}

// The demo shop made on a server is the one made in a file for the same sizes and day.
TEST_F(ServerCommandsTest, DemoOnServerIsTheShopOfAFile)
{
    ASSERT_EQ(demo(m_file), 0);
    ASSERT_EQ(demo(m_url), 0);
    // Each administrator's password verifier has a salt of its own (the operators share it).
    const QHash<QString, QStringList> file = dumpAll(m_file, {"Passw"});
    const QHash<QString, QStringList> server = dumpAll(m_url, {"Passw"});
    for (const TableDef &t : Schema::tables())
        EXPECT_EQ(difference(server.value(t.name), file.value(t.name)), "") << t.name.toStdString();
    EXPECT_GT(server.value("hissklad").size(), 600);
}

// Every layout's CSV is the same, byte for byte, from the file and from the server's copies that
// migrate made: every list orders its rows completely, tied rows by their key, and its names by
// their characters' codes, also on a database made to sort text the Russian way (ICU "ru-RU"),
// where names that differ in letter case, in "ё" and "е", or in Latin and Cyrillic, go in
// another order by themselves. Each layout is printed for a busy day, a month and a year; a
// document for a key it finds (an invoice is made for an unpaid order and an unpaid sale
// first).
TEST_F(ServerCommandsTest, EveryReportIsTheSameFromTheFileAndFromItsServerCopy)
{
    ASSERT_EQ(demo(m_file), 0);
    Database::open(m_file);
    // The names of the goods sold most and of the clients with most orders.
    const QStringList goods{"ёлка", "Ёлка", "Ель", "елка", "Zebra", "apple", "Яблоко", "[скобка]"};
    const QStringList clients{"Ёжиков",  "ежов",    "Ежов",    "Zorin",
                              "alexeev", "Яковлев", "яковлев", "Елин"};
    QStringList karts, kodkls;
    for (QSqlQuery q = Database::exec("SELECT Kart FROM prosklad GROUP BY Kart ORDER BY COUNT(*) "
                                      "DESC, Kart LIMIT 8");
         q.next();)
        karts << q.value(0).toString();
    for (QSqlQuery q = Database::exec("SELECT Kodkl FROM hisfoto GROUP BY Kodkl ORDER BY "
                                      "COUNT(*) DESC, Kodkl LIMIT 8");
         q.next();)
        kodkls << q.value(0).toString();
    ASSERT_EQ(karts.size(), goods.size());
    ASSERT_EQ(kodkls.size(), clients.size());
    for (int i = 0; i < goods.size(); ++i) {
        Database::exec("UPDATE sklad SET Art = ? WHERE Kart = ?", {goods[i], karts[i]});
        Database::exec("UPDATE klient SET Klname = ? WHERE Kodkl = ?", {clients[i], kodkls[i]});
    }
    const QString busyDay = Database::scalar("SELECT Data FROM prosklad GROUP BY Data "
                                             "ORDER BY COUNT(*) DESC, Data LIMIT 1")
                                .toString();
    const int order = Database::scalar("SELECT MIN(Ko) FROM hisfoto WHERE Oplata = 0 AND "
                                       "Kodtarif IS NOT NULL")
                          .toInt();
    const int sale = Database::scalar("SELECT MIN(Ko) FROM prosklad WHERE Oplata = 0 AND "
                                      "COALESCE(Back, 0) = 0")
                         .toInt();
    MakeInvoice(InvoiceFor::PhotoOrder, order);
    MakeInvoice(InvoiceFor::Sale, sale);
    const QHash<QString, QString> keys{
        {"kod", Database::scalar("SELECT MIN(Ko) FROM prosklad WHERE Back = 1").toString()},
        {"oper", QString::number(order)},
        {"kk", QString::number(sale)},
        // The waybill of the most lines.
        {"nn", Database::scalar("SELECT n.Nnak FROM nakladna n JOIN hissklad h ON h.Ko = n.Ko "
                                "GROUP BY n.Ko, n.Nnak ORDER BY COUNT(*) DESC, n.Ko LIMIT 1")
                   .toString()}};
    // Keys by layout where one parameter name means different rows: the sale of the most
    // lines, the order invoiced above.
    const QHash<QString, QString> layoutKeys{
        {"TChek", Database::scalar("SELECT Ko FROM prosklad GROUP BY Ko ORDER BY COUNT(*) DESC, "
                                   "Ko LIMIT 1")
                      .toString()},
        {"TKvit", QString::number(order)}};
    Database::close();
    ASSERT_EQ(run({"migrate", "--from", m_file, "--to", m_url}), 0);
    test::ScratchServerDatabase russian;
    const QString icu = "LOCALE_PROVIDER icu ICU_LOCALE 'ru-RU' TEMPLATE template0";
    const bool withIcu = russian.create(icu);
    QStringList stores{m_file, m_url};
    if (withIcu) {
        ASSERT_EQ(run({"migrate", "--from", m_file, "--to", russian.url()}), 0);
        stores << russian.url();
        // There the names by themselves go in another order than by code.
        QSqlQuery q = russian.admin("SELECT string_agg(art, '|' ORDER BY art) = string_agg(art, "
                                    "'|' ORDER BY art COLLATE \"C\") FROM sklad");
        ASSERT_TRUE(q.next());
        EXPECT_FALSE(q.value(0).toBool());
    }

    const QDate first =
        QDate::fromString(busyDay, Qt::ISODate).addDays(1 - busyDay.right(2).toInt());
    const QString monthEnd = first.addMonths(1).addDays(-1).toString(Qt::ISODate);
    const QVector<QStringList> periods{
        {busyDay, busyDay}, {first.toString(Qt::ISODate), monthEnd}, {"2025-03-15", "2026-03-15"}};

    registerReportLayouts();
    int cases = 0, withRows = 0;
    for (const QString &name : ReportRegistry::names()) {
        const ReportEntry *entry = ReportRegistry::find(name);
        QVector<QStringList> runs;
        QStringList names;
        for (const ReportParameter &p : entry->parameters)
            names << p.name;
        if (names == QStringList{"d1", "d2"}) {
            for (const QStringList &period : periods)
                runs << QStringList{"--param", "d1=" + period[0], "--param", "d2=" + period[1]};
        } else if (names.size() == 1 && entry->parameters[0].type == FieldType::Date) {
            // A day: the busy one, the month's last.
            runs << QStringList{"--param", names[0] + "=" + busyDay}
                 << QStringList{"--param", names[0] + "=" + monthEnd};
        } else if (names.size() == 1) {
            const QString key = layoutKeys.value(name, keys.value(names[0]));
            ASSERT_FALSE(key.isEmpty())
                << "no key for " << name.toStdString() << "'s " << names[0].toStdString();
            runs << QStringList{"--param", names[0] + "=" + key};
        } else {
            ASSERT_TRUE(names.isEmpty())
                << name.toStdString() << " takes " << names.join(' ').toStdString();
            runs << QStringList{};
        }
        for (const QStringList &params : runs) {
            SCOPED_TRACE((name + " " + params.join(' ')).toStdString());
            QList<QByteArray> csv;
            for (const QString &store : stores) {
                const QString file = m_dir.filePath("report.csv");
                QFile::remove(file);
                EXPECT_EQ(
                    run(QStringList{"report", name, "--database", store, "--csv", file} + params),
                    0);
                QFile f(file);
                csv << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
            }
            withRows += csv[0].count('\n') > 2;
            const QList<QByteArray> a = csv[0].split('\n');
            for (qsizetype i = 1; i < csv.size(); ++i) {
                const QList<QByteArray> b = csv[i].split('\n');
                qsizetype line = 0;
                while (line < std::min(a.size(), b.size()) && a[line] == b[line])
                    ++line;
                EXPECT_TRUE(csv[i] == csv[0]) << (i == 1 ? "server" : "server, Russian collation")
                                              << ": first different line " << line
                                              << ":\n  file:   " << a.value(line).toStdString()
                                              << "\n  server: " << b.value(line).toStdString();
            }
            ++cases;
        }
    }
    // The shop is busy enough that many cases print rows whose order could differ.
    EXPECT_GE(withRows * 2, cases) << withRows << " of " << cases << " cases print rows";
    if (!withIcu)
        GTEST_SKIP() << "the server makes no database with " << icu.toStdString() << " ("
                     << russian.refusal().toStdString()
                     << "): compared with the copy on its own collation only";
}

// A server shop made while its indexes held texts in the database's collation has them made
// by code when the program opens it, so that they serve the lists' orders again; one missing is
// made. While another workstation works on the tables they are left for a later opening.
TEST_F(ServerCommandsTest, OpeningAnOlderServerShopMakesItsIndexesByCode)
{
    ASSERT_EQ(run({"init", "--database", m_url, "--admin", "boss"}), 0);
    admin("DROP INDEX \"klient_Klname\"");
    admin("CREATE INDEX \"klient_Klname\" ON klient (klname_fold NULLS FIRST, klname NULLS FIRST)");
    admin("DROP INDEX hissklad_by_kart_data_bycode");
    const auto definitions = [&] {
        QStringList out;
        QSqlQuery q = admin("SELECT indexdef FROM pg_indexes WHERE indexname IN ('klient_Klname', "
                            "'hissklad_by_kart_data_bycode') ORDER BY indexname");
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    ASSERT_EQ(definitions().size(), 1);
    // Another workstation in the middle of its work: the program opens at once, as it is.
    admin("BEGIN");
    admin("SELECT 1 FROM klient");
    QElapsedTimer opening;
    opening.start();
    Database::open(m_url);
    Database::close();
    EXPECT_LT(opening.elapsed(), 3000);
    EXPECT_EQ(definitions().size(), 1);
    admin("COMMIT");
    Database::open(m_url);
    Database::close();
    const QStringList made = definitions();
    ASSERT_EQ(made.size(), 2);
    for (const QString &d : made)
        EXPECT_THAT(d.toStdString(), HasSubstr("COLLATE \"C\"")) << d.toStdString();
}

// Whatever is refused leaves both sides as they were: the server's tables, the file's bytes.
TEST_F(ServerCommandsTest, MigrateRefusesAndChangesNothing)
{
    ASSERT_EQ(demo(m_file), 0);
    const QString older = m_dir.filePath("older.sqlite");
    ASSERT_TRUE(QFile::copy(m_file, older));
    {
        Database::open(older);
        Database::exec("PRAGMA user_version=3");
        Database::close();
    }
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        QString from;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"a shop is there",
         [&] {
             ASSERT_EQ(run({"init", "--database", m_url, "--admin", "a"}), 0);
         },
         m_file, "уже есть база Кадрикс"},
        {"another program's tables", [&] { admin("CREATE TABLE other (x INTEGER)"); }, m_file,
         "не пуста"},
        {"an older file", [] {}, older, "Откройте его один раз программой"},
        {"no file", [] {}, m_dir.filePath("missing.sqlite"), "missing.sqlite"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &t : tables())
            admin("DROP TABLE " + t + " CASCADE");
        admin("DROP FUNCTION IF EXISTS kfold CASCADE");
        c.prepare();
        const QStringList tablesBefore = tables();
        const QByteArray before = fileState();
        testing::internal::CaptureStderr();
        std::string out;
        EXPECT_EQ(run({"migrate", "--from", c.from, "--to", m_url}, &out), 1);
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.message));
        EXPECT_EQ(tables(), tablesBefore);
        EXPECT_EQ(fileState(), before);
    }
    EXPECT_EQ(run({"migrate", "--from", m_url, "--to", m_url}), 2);
    EXPECT_EQ(run({"migrate", "--from", m_file}), 2);
}

// A copy that does not agree with the file is not kept: the server changes what it is sent
// (a trigger the server database had before the copy: a client lost, a client's money, one
// journal row's text, which no count or sum covers), or the file's own journal was changed by
// another tool. Each time the line says what differs and the whole copy is rolled back.
TEST_F(ServerCommandsTest, MigrateThatDisagreesIsRolledBack)
{
    ASSERT_EQ(demo(m_file), 0);
    struct Case
    {
        const char *name;
        const char *table;  // where the server's trigger changes the rows sent; none: the file
        const char *change; // the trigger's body, or the file's change
        std::vector<const char *> lines;
    };
    const std::vector<Case> cases = {
        {"a client lost",
         "klient",
         "IF NEW.kodkl = 3 THEN RETURN NULL; END IF;",
         {"klient: DISAGREE: 40 rows in the file, 39 on the server", "hisfoto: 300 rows, count and",
          "journal: chain intact"}},
        {"a client's money",
         "klient",
         "IF NEW.kodkl = 3 THEN NEW.predopl := COALESCE(NEW.predopl, 0) + 1; END IF;",
         {"klient: DISAGREE: sum of Predopl"}},
        {"a journal row's text on the server",
         "journal",
         "IF NEW.\"rowid\" = 5 THEN NEW.text := NEW.text || '!'; END IF;",
         {"journal: 1889 rows, count and 5 sums agree", "journal: DISAGREE: Протокол: строка 5 (",
          "journal: DISAGREE: Протокол: строки на сервере не те, что в файле"}},
        {"a journal row lost on the server",
         "journal",
         "IF NEW.\"rowid\" = 7 THEN RETURN NULL; END IF;",
         {"journal: DISAGREE: ", "journal: DISAGREE: Протокол: строка 7 удалена"}},
        {"the file's journal changed by another tool",
         nullptr,
         "UPDATE journal SET Text = Text || '!' WHERE rowid = 6",
         {"journal: DISAGREE: Протокол: строка 6 ("}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.table) {
            admin(QString("CREATE FUNCTION tamper() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN %1 "
                          "RETURN NEW; END$$")
                      .arg(c.change));
            admin(QString("CREATE FUNCTION add_tamper() RETURNS event_trigger LANGUAGE plpgsql AS "
                          "$$BEGIN IF EXISTS (SELECT 1 FROM pg_event_trigger_ddl_commands() WHERE "
                          "object_identity = 'public.%1') THEN CREATE TRIGGER tamper BEFORE "
                          "INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION tamper(); END IF; END$$")
                      .arg(c.table));
            admin("CREATE EVENT TRIGGER tampering ON ddl_command_end WHEN TAG IN ('CREATE TABLE') "
                  "EXECUTE FUNCTION add_tamper()");
        } else {
            QProcess tool;
            tool.start("sqlite3", {"-batch", m_file, c.change});
            ASSERT_TRUE(tool.waitForFinished());
            ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        }
        std::string out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(run({"migrate", "--from", m_file, "--to", m_url}, &out), 1);
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("rolled back"));
        for (const char *line : c.lines)
            EXPECT_THAT(out, HasSubstr(line));
        EXPECT_EQ(tables(), QStringList());
        if (c.table) {
            admin("DROP EVENT TRIGGER tampering");
            admin("DROP FUNCTION add_tamper");
            admin("DROP FUNCTION tamper");
        }
    }
}

TEST_F(ServerCommandsTest, BackupOfAServerIsLeftToTheServersOwnTool)
{
    ASSERT_EQ(run({"init", "--database", m_url, "--admin", "boss"}), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"backup", "--database", m_url, "--to", m_dir.filePath("copy.sqlite")}), 1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("pg_dump"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("copy.sqlite")));
}

} // namespace
