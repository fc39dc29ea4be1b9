// `kadrix migrate --from DIR`: the old program's folder of tables into a new file or an empty
// server database, then checked; the reports on the moved shop against SQL run on the
// fixture's own values, loaded straight into a database of the test's.

#include "app/runcommand.h"
#include "core/clock.h"
#include "core/settings.h"
#include "support/paradoxfixture.h"
#include "support/teststore.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace kadrix;
using ::testing::HasSubstr;

namespace {

class MigrateFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings::resetOverrides();
        Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0)));
        m_folder = m_dir.filePath("foto");
        m_target = test::testDatabase(m_dir, m_server);
        if (m_target.isEmpty())
            GTEST_SKIP() << test::NoTestServer;
        if (!test::onServer())
            QFile::remove(m_target);
        m_shop.table("users").password = "tbl1pass";
        QFile pw(m_dir.filePath("tablepass"));
        ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
        pw.write("tbl1pass\n");
    }
    void TearDown() override
    {
        QSqlDatabase::removeDatabase("fixture");
        Database::close();
        m_server.drop();
        Clock::set({});
    }

    int migrate(std::string *out = nullptr, const QStringList &more = {})
    {
        m_shop.write(m_folder);
        return test::runCommand(QStringList{"migrate", "--from", m_folder, "--to", m_target,
                                            "--admin", "boss", "--table-password-file",
                                            m_dir.filePath("tablepass")} +
                                    more,
                                out, "newsecret1\n");
    }
    QString report(const QStringList &args)
    {
        const QString csv = m_dir.filePath("r.csv");
        QFile::remove(csv);
        EXPECT_EQ(test::runCommand(QStringList{"report"} + args +
                                   QStringList{"--database", m_target, "--csv", csv}),
                  0);
        QFile f(csv);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).remove('\r').trimmed();
    }

    // The fixture's values as they were given, in an SQLite database of their own: the
    // figures the reports must print, reached without the move.
    QSqlDatabase fixtureSql()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(":memory:");
        EXPECT_TRUE(db.open());
        for (const QString &name : {"hisfoto", "prosklad", "rasxkass", "sklad"}) {
            const test::ParadoxFile &t = m_shop.table(name);
            QStringList cols, marks;
            for (const test::ParadoxField &f : t.fields) {
                cols << f.name;
                marks << "?";
            }
            QSqlQuery(db).exec(QString("CREATE TABLE %1 (%2)").arg(name, cols.join(", ")));
            for (const QVariantList &row : t.rows) {
                QSqlQuery q(db);
                q.prepare(QString("INSERT INTO %1 VALUES (%2)").arg(name, marks.join(", ")));
                for (const QVariant &v : row)
                    q.addBindValue(v.typeId() == QMetaType::QDate
                                       ? QVariant(v.toDate().toString(Qt::ISODate))
                                       : v);
                EXPECT_TRUE(q.exec());
            }
        }
        return db;
    }
    static QString fixtureText(QSqlDatabase &db, const QString &sql)
    {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; q.value(i).isValid(); ++i)
                row << (q.value(i).typeId() == QMetaType::Double
                            ? QString::number(q.value(i).toDouble())
                            : q.value(i).toString());
            rows << row.join(',');
        }
        return rows.join('\n');
    }

    QTemporaryDir m_dir;
    test::ScratchServerDatabase m_server;
    QString m_folder, m_target;
    test::ParadoxShop m_shop;
};

} // namespace

TEST_F(MigrateFolderTest, MovedShopChecksAndItsReportsPrintTheFixturesFigures)
{
    std::string out;
    ASSERT_EQ(migrate(&out), 0) << out;
    EXPECT_THAT(out,
                HasSubstr("klient (klient.DB, code page 866): 3 rows, count and 5 sums agree"));
    EXPECT_THAT(out, HasSubstr("every check agrees"));
    std::string checked;
    EXPECT_EQ(test::runCommand({"check", "--database", m_target}, &checked), 0) << checked;
    EXPECT_THAT(checked, HasSubstr("All checks passed."));

    QSqlDatabase fixture = fixtureSql();
    // Unpaid photo orders, with their client (beside what is owed and the phone).
    QStringList unpaid = report({"Tneoplfotorep"}).split('\n').mid(1);
    for (QString &line : unpaid)
        line = line.section(',', 0, 6) + "," + line.section(',', 8, 10);
    EXPECT_EQ(unpaid.join('\n'),
              fixtureText(fixture, "SELECT F9x13, F10x15, F13x18, F15x22, Pasp, Kolkadr, Kolfilm, "
                                   "'Ёлкина Мария', Data, 'нал.' FROM hisfoto WHERE NOT Oplata"));
    // Goods sold and paid the same day, the first part of the summary report.
    QStringList sold = report({"TProd1", "--param", "d1=2026-03-01", "--param", "d2=2026-03-31"})
                           .split('\n')
                           .mid(1);
    for (QString &line : sold)
        line = line.section(',', 1, 1) + "," + line.section(',', 5, 5);
    EXPECT_EQ(sold.join('\n'),
              fixtureText(fixture, "SELECT Kol, Summa FROM prosklad WHERE Oplata AND Data = "
                                   "Dataopl AND NOT Beznal AND NOT Podarok AND NOT Realis ORDER "
                                   "BY Data"));
    // The day's cash expenses.
    EXPECT_EQ(report({"TfmShowKass", "--param", "d1=2026-03-10"}).section('\n', 1),
              fixtureText(fixture, "SELECT Comment, User, Summa FROM rasxkass WHERE Data = "
                                   "'2026-03-10'"));
    // The stock of every card at the month's end, after every movement.
    QStringList stock = report({"TfmOstDate", "--param", "d1=2026-03-31"}).split('\n').mid(1);
    for (QString &line : stock)
        line = line.section(',', 1);
    EXPECT_EQ(stock.join('\n'),
              fixtureText(fixture, "SELECT Kart, Art, Kol FROM sklad ORDER BY Kart"));
}

// A shop with values the move cannot take: every finding goes to the report with its table,
// record and field, the run exits with 1 and nothing is made at the target.
TEST_F(MigrateFolderTest, FindingsGoToTheReportAndNothingIsMade)
{
    m_shop.table("klient").set(0, "Dataobsl", QDate(1899, 12, 31));
    m_shop.retype("sklad", "Kart", pxfAlpha, 20);
    m_shop.table("sklad").set(1, "Kart", "1/FILM-KODAK-200");
    const QString csv = m_dir.filePath("findings.csv");
    EXPECT_EQ(migrate(nullptr, {"--report", csv}), 1);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "Таблица,Запись,Поле,Значение,Замечание");
    EXPECT_THAT(lines[1].toStdString(), HasSubstr("klient.DB,1,Dataobsl,1899-12-31,дата вне"));
    EXPECT_THAT(lines[2].toStdString(),
                HasSubstr("sklad.DB,2,Kart,1/FILM-KODAK-200,\"текст длиннее поля: 16 символов"));
    if (!test::onServer())
        EXPECT_FALSE(QFileInfo::exists(m_target));

    // The arguments: an administrator to name, a target not yet there.
    EXPECT_EQ(test::runCommand({"migrate", "--from", m_folder, "--to", m_target}), 2);
    if (!test::onServer()) {
        QFile(m_target).open(QIODevice::WriteOnly);
        EXPECT_EQ(migrate(), 1);
        EXPECT_EQ(QFileInfo(m_target).size(), 0);
    }
}
