#include "support/tempdatabase.h"

#include "core/store/database.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/store/schema.h"
#include "core/sessionstate.h"

#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>

namespace kadrix::test {

namespace {

// Runs SQL on the file with the stock sqlite3 tool, as anyone with the file could.
void sqliteTool(const QString &file, const QString &sql)
{
    const QString tool = QStandardPaths::findExecutable("sqlite3");
    ASSERT_FALSE(tool.isEmpty()) << "the sqlite3 command-line tool is missing";
    QProcess p;
    p.start(tool, {"-batch", file, sql});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

void appendFive()
{
    Transaction t;
    for (int i = 1; i <= 5; ++i)
        Journal::append(Journal::Sale, 100 + i, 10.5 * i, QString("Продажа %1").arg(i));
    t.commit();
}

} // namespace

class JournalTest : public TempDatabase
{
protected:
    void TearDown() override
    {
        SessionState::clear();
        TempDatabase::TearDown();
    }
};

TEST_F(JournalTest, RowsCarryTheSessionAndChainHolds)
{
    SessionState::current().signedIn = true;
    SessionState::current().UserId = 7;
    SessionState::current().LoginName = "kassa";
    SessionState::current().Kodfil = 3;
    appendFive();
    QSqlQuery q = Database::exec("SELECT Data, Time, Userid, UserName, Kfil, Kind, Ko, Summa, "
                                 "Text FROM journal WHERE \"rowid\" = 2");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDate(), QDate(2026, 3, 15));
    EXPECT_EQ(q.value(1).toTime(), QTime(10, 0));
    EXPECT_EQ(q.value(2).toInt(), 7);
    EXPECT_EQ(q.value(3).toString(), "kassa");
    EXPECT_EQ(q.value(4).toInt(), 3);
    EXPECT_EQ(q.value(5).toString(), Journal::Sale);
    EXPECT_EQ(q.value(6).toInt(), 102);
    EXPECT_DOUBLE_EQ(q.value(7).toDouble(), 21.0);
    EXPECT_EQ(q.value(8).toString(), "Продажа 2");
    EXPECT_TRUE(Journal::verify().isEmpty());
}

TEST_F(JournalTest, OnlyInsideATransactionAndGoneWithItsRollback)
{
    EXPECT_THROW(Journal::append(Journal::Sale, 1, 1, "вне транзакции"), Error);
    {
        Transaction t;
        Journal::append(Journal::Sale, 1, 1, "откатится");
        // no commit: the operation failed
    }
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM journal").toInt(), 0);
    appendFive();
    EXPECT_TRUE(Journal::verify().isEmpty());
}

// Rows, the head or the day totals changed or removed with the stock sqlite3 tool, each found
// by the check; `lasts`: still found after the program has appended more rows.
TEST_F(JournalTest, ChangedOrRemovedRowsAreFound)
{
    KADRIX_FILE_ONLY(); // the stock sqlite3 tool on the file
    const struct
    {
        const char *sql;
        const char *finding;
        bool lasts;
    } cases[] = {
        {"UPDATE journal SET Summa = 0 WHERE rowid = 3", "строка 3", true},
        {"UPDATE journal SET Text = 'x' WHERE rowid = 1", "строка 1", true},
        {"UPDATE journal SET Hash = (SELECT Hash FROM journal WHERE rowid = 2) WHERE rowid = 4",
         "строка 4", true},
        {"DELETE FROM journal WHERE rowid = 2", "строка 2 удалена", true},
        {"DELETE FROM journal WHERE rowid IN (1, 2)", "строки с 1 по 2 удалены", true},
        // The newest rows: the chain left is whole, the head is not.
        {"DELETE FROM journal WHERE rowid = 5", "последняя строка 5 удалена", false},
        {"DELETE FROM journal WHERE rowid >= 4", "последние строки с 4 по 5 удалены", false},
        {"DELETE FROM journal WHERE rowid >= 4", "строки с 4 по 5 удалены", true},
        {"UPDATE journal SET Hash = 'x' WHERE rowid = 5", "строка 5", true},
        {"DELETE FROM journalhead", "нет записи о его последней строке", true},
        {"UPDATE journalday SET Kol = Kol + 1",
         "строк 6, сумма 157.50; по строкам протокола: строк 5", true},
        {"UPDATE journalday SET Summa = 0",
         "сумма 0.00; по строкам протокола: строк 5, сумма 157.50", true},
        {"DELETE FROM journalday", ": нет; по строкам протокола: строк 5, сумма 157.50", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        Database::close();
        sqliteTool(path(), "DELETE FROM journal; DELETE FROM journalday; DELETE FROM "
                           "journalhead; INSERT INTO journalhead (Lastrow, Hash) VALUES (0, '')");
        Database::open(path());
        appendFive();
        ASSERT_TRUE(Journal::verify().isEmpty());
        Database::close();
        sqliteTool(path(), c.sql);
        Database::open(path());
        const QStringList found = Journal::verify();
        EXPECT_TRUE(found.join('\n').contains(QString::fromUtf8(c.finding)))
            << found.join('\n').toStdString();
        if (c.lasts) {
            appendFive();
            EXPECT_FALSE(Journal::verify().isEmpty());
        }
    }
}

// A shop of schema version 2 or 3 gets the journal tables on open, its chain started by one row.
TEST_F(JournalTest, UpgradedShopStartsItsChainWithOneRow)
{
    KADRIX_FILE_ONLY(); // the stock sqlite3 tool on the file
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        Database::close();
        sqliteTool(path(), QString("DROP TABLE journal; DROP TABLE journalday; DROP TABLE "
                                   "journalhead; PRAGMA user_version=%1;")
                               .arg(version));
        Database::open(path());
        EXPECT_EQ(Database::schemaVersion(), Schema::Version);
        QSqlQuery q = Database::exec("SELECT Kind, Text FROM journal");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), Journal::Upgrade);
        EXPECT_TRUE(q.value(1).toString().contains(QString("с версии %1").arg(version)));
        EXPECT_FALSE(q.next());
        q.finish();
        appendFive();
        EXPECT_TRUE(Journal::verify().isEmpty());
        // Opened again: no second start.
        Database::close();
        Database::open(path());
        EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM journal").toInt(), 6);
    }
}

// A shop of version 4 has journal rows but no totals or head: both are made from its rows, and
// the chain goes on from its last row.
TEST_F(JournalTest, UpgradeFromTheFirstJournalMakesTotalsAndHeadFromItsRows)
{
    KADRIX_FILE_ONLY(); // the stock sqlite3 tool on the file
    appendFive();
    Database::close();
    sqliteTool(path(), "DROP TRIGGER journal_kept; DROP TABLE journalday; DROP TABLE journalhead; "
                       "PRAGMA user_version=4;");
    Database::open(path());
    EXPECT_EQ(Database::schemaVersion(), Schema::Version);
    EXPECT_EQ(Database::scalar("SELECT Kol FROM journalday WHERE Kind = ?", {Journal::Sale}), 5);
    EXPECT_DOUBLE_EQ(
        Database::scalar("SELECT Summa FROM journalday WHERE Kind = ?", {Journal::Sale}).toDouble(),
        157.5);
    EXPECT_EQ(Database::scalar("SELECT Lastrow FROM journalhead"), 6);
    EXPECT_TRUE(Database::scalar("SELECT Text FROM journal WHERE \"rowid\" = 6")
                    .toString()
                    .contains("продолжен"));
    appendFive();
    EXPECT_TRUE(Journal::verify().isEmpty()) << Journal::verify().join('\n').toStdString();
}

} // namespace kadrix::test
