#include "support/tempdatabase.h"

#include "core/database.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/schema.h"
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
    EXPECT_EQ(q.value(0).toString(), "2026-03-15");
    EXPECT_EQ(q.value(1).toString(), "10:00:00");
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

// Rows changed or removed with the stock sqlite3 tool, each found by the chain.
TEST_F(JournalTest, ChangedOrRemovedRowsAreFound)
{
    const struct
    {
        const char *sql;
        const char *finding;
    } cases[] = {
        {"UPDATE journal SET Summa = 0 WHERE rowid = 3", "строка 3"},
        {"UPDATE journal SET Text = 'x' WHERE rowid = 1", "строка 1"},
        {"UPDATE journal SET Hash = (SELECT Hash FROM journal WHERE rowid = 2) WHERE rowid = 4",
         "строка 4"},
        {"DELETE FROM journal WHERE rowid = 2", "строка 2 удалена"},
        {"DELETE FROM journal WHERE rowid IN (1, 2)", "строки с 1 по 2 удалены"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        Database::close();
        sqliteTool(path(), "DELETE FROM journal");
        Database::open(path());
        appendFive();
        ASSERT_TRUE(Journal::verify().isEmpty());
        Database::close();
        sqliteTool(path(), c.sql);
        Database::open(path());
        const QStringList found = Journal::verify();
        ASSERT_FALSE(found.isEmpty());
        EXPECT_TRUE(found.join('\n').contains(QString::fromUtf8(c.finding)))
            << found.join('\n').toStdString();
    }
}

// A shop of schema version 2 or 3 gets the journal table on open, its chain started by one row.
TEST_F(JournalTest, UpgradedShopStartsItsChainWithOneRow)
{
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        Database::close();
        sqliteTool(path(), QString("DROP TABLE journal; PRAGMA user_version=%1;").arg(version));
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

} // namespace kadrix::test
