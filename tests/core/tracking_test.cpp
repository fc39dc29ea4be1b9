// Change tracking, other writers, optimistic edits, busy writers and transactions that SQLite
// gives up on its own.

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "otherconnection.h"
#include "support/tempdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace kadrix;

namespace {

class TrackingTest : public test::TempDatabase
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp();
        Transaction tx;
        for (int i = 1; i <= 200; ++i)
            Database::exec(
                "INSERT INTO klient (Kodkl, Klname, Kolfilm, kltype) VALUES (?, ?, ?, 'S')",
                {i, QString("Клиент %1").arg(i, 3, 10, QChar('0')), i % 7});
        tx.commit();
    }
    static int sqlCount(const QString &table = "klient")
    {
        return Database::scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    // The client codes the table object lists, first to last.
    static QList<int> codes(Table &t)
    {
        QList<int> out;
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName("Kodkl")->asInteger();
        return out;
    }
    static QList<int> sqlCodes()
    {
        QList<int> out;
        QSqlQuery q = Database::exec("SELECT Kodkl FROM klient ORDER BY Kodkl");
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
};

TEST_F(TrackingTest, CountsStayExactUnderReplaceAndAFailedStatement)
{
    KADRIX_FILE_ONLY(); // SQLite's own REPLACE and its reports of changed rows
    Table t("klient.DB");
    t.open();
    ASSERT_EQ(t.recordCount(), 200);
    {
        Transaction tx;
        // Two replacements of existing clients: SQLite reports only their inserts.
        Database::exec(
            "INSERT OR REPLACE INTO klient (Kodkl, Klname, kltype) VALUES (5, 'Пять', 'S')");
        Database::exec(
            "INSERT OR REPLACE INTO klient (Kodkl, Klname, kltype) VALUES (6, 'Шесть', 'S')");
        // Three rows of which the third breaks the unique key: the first two are undone with
        // the statement, and SQLite reports no rollback.
        EXPECT_THROW(Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES "
                                    "(301, 'a', 'S'), (302, 'b', 'S'), (7, 'c', 'S')"),
                     Error);
        tx.commit();
    }
    EXPECT_EQ(sqlCount(), 200);
    EXPECT_EQ(t.recordCount(), 200);
    EXPECT_EQ(codes(t), sqlCodes());
    t.last();
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 200);
    t.setRecNo(5);
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 6);
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "Шесть");

    // A savepoint rolled back by plain SQL, and a replacement outside any transaction.
    Database::exec("SAVEPOINT raw");
    Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (400, 'x', 'S')");
    EXPECT_EQ(t.recordCount(), 201);
    Database::exec("ROLLBACK TO raw");
    Database::exec("RELEASE raw");
    EXPECT_EQ(t.recordCount(), 200);
    Database::exec("REPLACE INTO klient (Kodkl, Klname, kltype) VALUES (9, 'Девять', 'S')");
    EXPECT_EQ(t.recordCount(), 200);
    Table fresh("klient.DB");
    fresh.open();
    EXPECT_EQ(fresh.recordCount(), 200);
    EXPECT_EQ(codes(fresh), sqlCodes());
}

TEST_F(TrackingTest, AnotherConnectionsCommitShowsAtTheNextMoveOrRefresh)
{
    Table before("klient.DB");
    before.open();
    Table filtered("klient.DB");
    filtered.setFilter("Kolfilm = 0");
    filtered.setFiltered(true);
    filtered.open();
    ASSERT_EQ(before.recordCount(), 200);
    const int zeros = filtered.recordCount();
    {
        test::OtherConnection other(path());
        ASSERT_TRUE(other.ok("BEGIN"));
        for (int i = 501; i <= 503; ++i)
            ASSERT_TRUE(other.ok(
                "INSERT INTO klient (Kodkl, Klname, Kolfilm, kltype) VALUES (?, ?, 0, 'S')",
                {i, QString("Новый %1").arg(i)}));
        ASSERT_TRUE(other.ok("UPDATE klient SET Klname = 'Изменён' WHERE Kodkl = 1"));
        ASSERT_TRUE(other.ok("COMMIT"));
    }
    QCoreApplication::processEvents(); // the operator's next action comes through the event loop
    EXPECT_EQ(before.recordCount(), 203);
    EXPECT_EQ(filtered.recordCount(), zeros + 3);
    before.first();
    EXPECT_EQ(before.fieldByName("Klname")->asString(), "Изменён");
    Table after("klient.DB");
    after.open();
    EXPECT_EQ(after.recordCount(), 203);
    after.last();
    EXPECT_EQ(after.fieldByName("Kodkl")->asInteger(), 503);
    EXPECT_EQ(codes(before), sqlCodes());

    // A delete by the other side shows at a refresh, the cursor staying on the row in its place.
    before.setRecNo(10);
    {
        test::OtherConnection other(path());
        ASSERT_TRUE(other.ok("DELETE FROM klient WHERE Kodkl = 11"));
    }
    before.refresh();
    EXPECT_EQ(before.recordCount(), 202);
    EXPECT_EQ(before.fieldByName("Kodkl")->asInteger(), 12);
}

TEST_F(TrackingTest, AReopenedTableTakesItsKeptRowsOnlyWhileNothingChanged)
{
    // Left at a row: reopened there without reading, or refused once anything may have moved
    // the rows since; the way there by key then gives the exact new position.
    Table t("klient.DB");
    t.setIndexName("Klname");
    auto leaveAt = [&](int recNo) {
        if (!t.isOpen())
            t.open();
        t.setRecNo(recNo);
        const QVariantList key{t.fieldByName("Kodkl")->value()};
        t.close();
        QCoreApplication::processEvents();
        return key;
    };
    QVariantList key = leaveAt(150);
    ASSERT_EQ(key, QVariantList{151});
    ASSERT_TRUE(t.reopen("Kodkl", key));
    EXPECT_EQ(t.recNo(), 150);
    EXPECT_FALSE(t.bof());
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recordCount(), 200);
    t.prior();
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 150);
    t.setRecNo(199);
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 200);
    t.close();
    EXPECT_FALSE(t.reopen("Kodkl", {151})) << "the row left at was another";
    EXPECT_FALSE(t.isOpen());

    // Left in the first screenful of a fresh opening, whose block was read only that far: the
    // list goes on past it after the reopen.
    {
        Table fresh("klient.DB");
        fresh.setIndexName("Klname");
        fresh.open();
        fresh.setRecNo(5);
        fresh.close();
        ASSERT_TRUE(fresh.reopen("Kodkl", {6}));
        EXPECT_EQ(fresh.recNo(), 5);
        fresh.setRecNo(60);
        EXPECT_EQ(fresh.fieldByName("Kodkl")->asInteger(), 61);
        EXPECT_EQ(fresh.recordCount(), 200);
    }

    // Another workstation adds rows before it, and deletes one after it.
    key = leaveAt(150);
    {
        test::OtherConnection other(path());
        for (int i = 501; i <= 503; ++i)
            ASSERT_TRUE(other.ok(
                "INSERT INTO klient (Kodkl, Klname, Kolfilm, kltype) VALUES (?, ?, 0, 'S')",
                {i, QString("Клиент 000 %1").arg(i)}));
        ASSERT_TRUE(other.ok("DELETE FROM klient WHERE Kodkl = 160"));
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.reopen("Kodkl", key));
    EXPECT_FALSE(t.isOpen());
    ASSERT_TRUE(t.openAt("Kodkl", key));
    EXPECT_EQ(t.recNo(), 153);
    EXPECT_EQ(t.recordCount(), 202);
    t.prior();
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 150);

    // Our own writes through another table object, and a filter set while closed.
    key = leaveAt(100);
    {
        Table other("klient.DB");
        other.open();
        ASSERT_TRUE(other.locate("Kodkl", 2));
        other.edit();
        other.fieldByName("Klname")->setAsString("Я последний");
        other.post();
    }
    EXPECT_FALSE(t.reopen("Kodkl", key));
    ASSERT_TRUE(t.openAt("Kodkl", key));
    EXPECT_EQ(t.recNo(), 99);
    key = leaveAt(99);
    t.setFilter("Kolfilm = 0");
    t.setFiltered(true);
    EXPECT_FALSE(t.reopen("Kodkl", key));
    EXPECT_FALSE(t.isOpen());
    ASSERT_TRUE(t.openAt("Kodkl", key));
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 98);
    EXPECT_EQ(t.fieldByName("Kolfilm")->asInteger(), 0);
}

TEST_F(TrackingTest, AnEditOfARowChangedByAnotherWriterIsRefused)
{
    Table t("klient.DB");
    t.open();
    ASSERT_TRUE(t.locate("Kodkl", 10));
    t.edit();
    t.fieldByName("Telephone")->setAsString("111");
    test::OtherConnection other(path());
    ASSERT_TRUE(other.ok("UPDATE klient SET Klname = 'Чужая правка' WHERE Kodkl = 10"));
    try {
        t.post();
        FAIL() << "the edit was written over the other writer's change";
    } catch (const RowChanged &e) {
        EXPECT_TRUE(e.message().contains("изменена другим пользователем"))
            << e.message().toStdString();
    }
    EXPECT_EQ(t.state(), Dataset::State::Browse);
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 10);
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "Чужая правка"); // re-read
    EXPECT_TRUE(t.fieldByName("Telephone")->isNull());
    EXPECT_TRUE(Database::scalar("SELECT Telephone FROM klient WHERE Kodkl = 10").isNull());

    // After the refusal the operator edits the row as it is now, and that goes in.
    t.edit();
    t.fieldByName("Telephone")->setAsString("222");
    t.post();
    EXPECT_EQ(
        Database::scalar("SELECT Telephone || Klname FROM klient WHERE Kodkl = 10").toString(),
        "222Чужая правка");

    // Two table objects of this program on one row: the second edit is refused the same way.
    Table a("klient.DB"), b("klient.DB");
    a.open();
    b.open();
    ASSERT_TRUE(a.locate("Kodkl", 20));
    ASSERT_TRUE(b.locate("Kodkl", 20));
    a.edit();
    b.edit();
    a.fieldByName("Kolfilm")->setAsInteger(50);
    b.fieldByName("Kolfilm")->setAsInteger(60);
    a.post();
    EXPECT_THROW(b.post(), RowChanged);
    EXPECT_EQ(b.fieldByName("Kolfilm")->asInteger(), 50);
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl = 20").toInt(), 50);
}

TEST_F(TrackingTest, ADeleteOfARowChangedOrDeletedByAnotherWriterIsRefused)
{
    Table t("klient.DB");
    t.open();
    ASSERT_TRUE(t.locate("Kodkl", 30));
    test::OtherConnection other(path());
    ASSERT_TRUE(other.ok("UPDATE klient SET Kolfilm = 99 WHERE Kodkl = 30"));
    // The other commit is noticed only at a move; the dataset still holds the old values.
    EXPECT_THROW(t.remove(), RowChanged);
    EXPECT_EQ(sqlCount(), 200);
    EXPECT_EQ(t.fieldByName("Kolfilm")->asInteger(), 99);

    ASSERT_TRUE(t.locate("Kodkl", 31));
    t.edit();
    t.fieldByName("Kolfilm")->setAsInteger(5);
    ASSERT_TRUE(other.ok("DELETE FROM klient WHERE Kodkl = 31"));
    try {
        t.post();
        FAIL() << "an edit of a deleted row was taken";
    } catch (const RowChanged &e) {
        EXPECT_TRUE(e.gone());
        EXPECT_TRUE(e.message().contains("удалена")) << e.message().toStdString();
    }
    EXPECT_EQ(t.state(), Dataset::State::Browse);
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 32);
    EXPECT_EQ(sqlCount(), 199);
    EXPECT_EQ(t.recordCount(), 199);
}

// The other writer holds the rows it wrote until it commits: on SQLite the whole file, on the
// server those rows.
TEST_F(TrackingTest, AWriteThatMeetsAnotherWriterWaitsThenSaysTheDatabaseIsBusy)
{
    test::OtherConnection other(path());
    ASSERT_TRUE(other.ok(Database::dialect().beginTransaction()));
    ASSERT_TRUE(other.ok("UPDATE klient SET Kolfilm = Kolfilm WHERE Kodkl IN (1, 200)"));
    Database::setBusyTimeout(200);
    Table t("klient.DB");
    t.open();
    if (!test::onServer()) {
        QElapsedTimer waited;
        waited.start();
        try {
            Transaction tx;
            Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (900, 'x', 'S')");
            tx.commit();
            FAIL() << "a second writer got in";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains("занята")) << e.message().toStdString();
        }
        EXPECT_GE(waited.elapsed(), 150);
        EXPECT_FALSE(Transaction::active());
    }
    t.last();
    t.edit();
    t.fieldByName("Kolfilm")->setAsInteger(3);
    try {
        t.post();
        FAIL() << "a second writer got in";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("занята")) << e.message().toStdString();
    }
    EXPECT_TRUE(t.isEditing()); // the operator's values are kept for another try
    ASSERT_TRUE(other.ok("COMMIT"));
    t.post();
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl = 200").toInt(), 3);
    EXPECT_EQ(sqlCount(), 200);
}

// A statement that fails inside a transaction: an inner Transaction around it undoes only its
// part on both stores. Without one, SQLite undoes the statement alone and the transaction goes
// on; the server gives the whole transaction up, so every later statement and the commit are
// refused and nothing of it is stored: never a commit of half an operation.
TEST_F(TrackingTest, AFailedStatementInsideATransactionLosesOnlyWhatItMayLose)
{
    const char *duplicate = "INSERT INTO klient (Kodkl, Klname, kltype) VALUES (7, 'x', 'S')";
    {
        Transaction outer;
        Database::exec("UPDATE klient SET Kolfilm = 70 WHERE Kodkl = 1");
        try {
            Transaction inner;
            Database::exec("UPDATE klient SET Kolfilm = 71 WHERE Kodkl = 2");
            Database::exec(duplicate);
            inner.commit();
        } catch (const Error &) {
        }
        Database::exec("UPDATE klient SET Kolfilm = 72 WHERE Kodkl = 3");
        outer.commit();
    }
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl = 1").toInt(), 70);
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl = 2").toInt(), 2);
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl = 3").toInt(), 72);

    bool committed = false;
    try {
        Transaction tx;
        Database::exec("UPDATE klient SET Kolfilm = 80 WHERE Kodkl = 4");
        EXPECT_THROW(Database::exec(duplicate), Error);
        Database::exec("UPDATE klient SET Kolfilm = 81 WHERE Kodkl = 5");
        tx.commit();
        committed = true;
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("отменила")) << e.message().toStdString();
    }
    EXPECT_FALSE(Transaction::active());
    EXPECT_EQ(committed, !test::onServer());
    const int kept = committed ? 80 : 4;
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl = 4").toInt(), kept);
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl = 5").toInt(),
              committed ? 81 : 5);
    EXPECT_EQ(sqlCount(), 200);
}

// A file that can grow by only a few pages: an insert inside a nested transaction fails with
// "database or disk is full" and SQLite rolls back the whole transaction itself.
TEST_F(TrackingTest, ATransactionGivenUpBySqliteFailsEveryEnclosingTransaction)
{
    KADRIX_FILE_ONLY(); // a file that cannot grow
    const int pages = Database::scalar("PRAGMA page_count").toInt();
    Database::exec(QString("PRAGMA max_page_count = %1").arg(pages + 2));
    const QString big(3000, QChar('x'));
    Table t("klient.DB");
    t.open();
    bool outerFailed = false;
    try {
        Transaction outer;
        Database::exec("UPDATE klient SET Kolfilm = 77 WHERE Kodkl = 1");
        try {
            Transaction inner;
            for (int i = 0; i < 200; ++i)
                Database::exec("INSERT INTO users (UserId, UserName, Passw) VALUES (?, 'u', ?)",
                               {1000 + i, big});
            inner.commit();
        } catch (const Error &) {
            // The operation goes on as if only the inner part failed...
        }
        // ...but nothing may be written now outside the transaction it believes open.
        EXPECT_THROW(
            Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (950, 'x', 'S')"),
            Error);
        EXPECT_THROW(Transaction(), Error);
        outer.commit();
    } catch (const Error &e) {
        outerFailed = true;
        EXPECT_TRUE(e.message().contains("отменила")) << e.message().toStdString();
    }
    EXPECT_TRUE(outerFailed);
    EXPECT_FALSE(Transaction::active());
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient WHERE Kodkl = 950").toInt(), 0);
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl = 1").toInt(), 1);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM users").toInt(), 1);
    EXPECT_EQ(t.recordCount(), 200);
    // The next operation runs normally.
    Database::exec(QString("PRAGMA max_page_count = %1").arg(pages + 1000));
    Transaction tx;
    Database::exec("UPDATE klient SET Kolfilm = 78 WHERE Kodkl = 1");
    tx.commit();
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl = 1").toInt(), 78);
}

// A query read only as far as its grid shows keeps a statement open, which holds the
// connection on the file as it was: it must not hide other programs' commits from the tables,
// nor make this program's next write fail.
TEST_F(TrackingTest, AHalfReadQueryHidesNoOtherCommitAndBlocksNoWrite)
{
    Query big("select a.Kodkl, b.Kodkl as other from klient a, klient b order by 1, 2");
    big.open();
    big.next();
    ASSERT_LT(big.viewRowCount(), 1000); // read as far as a grid needs
    Table t("klient.DB");
    t.open();
    test::OtherConnection other(path());
    ASSERT_TRUE(other.ok("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (5000, 'y', 'S')"));
    t.refresh();
    EXPECT_EQ(t.recordCount(), 201);
    t.last();
    t.edit();
    t.fieldByName("Klname")->setAsString("z");
    EXPECT_NO_THROW(t.post());
    // The query still shows what its statement returned when it was opened.
    EXPECT_EQ(big.recordCount(), 200 * 200);
    EXPECT_EQ(big.recNo(), 1);
    big.refresh();
    EXPECT_EQ(big.recordCount(), 201 * 201);

    // A query refreshed while another is half read runs on the file as it is now.
    Query count("select count(*) as n from klient");
    count.open();
    Query half("select a.Kodkl from klient a, klient b");
    half.open();
    ASSERT_TRUE(other.ok("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (5001, 'w', 'S')"));
    count.refresh();
    EXPECT_EQ(count.fieldByName("n")->asInteger(), 202);
    ASSERT_TRUE(other.ok("DELETE FROM klient WHERE Kodkl = 5001"));

    // And a write through plain SQL or a transaction while a query is half read.
    Query again("select a.Kodkl from klient a, klient b");
    again.open();
    ASSERT_TRUE(other.ok("UPDATE klient SET Kolfilm = 4 WHERE Kodkl = 1"));
    EXPECT_NO_THROW(Database::exec("UPDATE klient SET Telephone = '1' WHERE Kodkl = 1"));
    Query third("select a.Kodkl from klient a, klient b");
    third.open();
    ASSERT_TRUE(other.ok("UPDATE klient SET Kolfilm = 5 WHERE Kodkl = 1"));
    Transaction tx;
    EXPECT_NO_THROW(Database::exec("UPDATE klient SET Telephone = '2' WHERE Kodkl = 1"));
    tx.commit();
    EXPECT_EQ(
        Database::scalar("SELECT Kolfilm || Telephone FROM klient WHERE Kodkl = 1").toString(),
        "52");
}

} // namespace
