// A forward-only query: one walk from the first row to the last keeps only the current row;
// what it cannot serve is refused with an Error and leaves the cursor where it was; a report
// run opens its detail query that way and gives it back as it found it.

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/report/report.h"
#include "support/tempdatabase.h"
#include "support/teststore.h"

#include <functional>

using namespace kadrix;

namespace {

class QueryForwardOnlyTest : public test::TempDatabase
{
protected:
    static constexpr int Rows = 300;

    void SetUp() override
    {
        TempDatabase::SetUp();
        Transaction tx;
        for (int i = 0; i < Rows; ++i)
            Database::exec("INSERT INTO brak (Data, B9x13) VALUES ('2026-03-01', ?)", {i});
        tx.commit();
        q.setObjectName("Q");
        q.setSql("select b9x13 from brak order by b9x13");
        q.setForwardOnly(true);
    }
    void TearDown() override
    {
        q.close();
        TempDatabase::TearDown();
    }
    int value() { return q.fieldByName("b9x13")->asInteger(); }

    Query q;
};

TEST_F(QueryForwardOnlyTest, WalksEveryRowOnce)
{
    q.open();
    q.first(); // still on the first row: nothing has been let go of
    int expected = 0;
    for (; !q.eof(); q.next())
        EXPECT_EQ(value(), expected++);
    EXPECT_EQ(expected, Rows);
    EXPECT_EQ(value(), Rows - 1);     // eof stays on the last row, as a summary band reads it
    EXPECT_EQ(q.recordCount(), Rows); // known once the last row was read
    EXPECT_EQ(q.recNo(), Rows - 1);
    q.refresh(); // runs the statement again
    EXPECT_EQ(value(), Rows - 1);
    q.close();
    q.open(); // a new walk
    EXPECT_EQ(value(), 0);
    EXPECT_TRUE(q.locate("b9x13", 7)); // forward from the first row
    EXPECT_EQ(value(), 7);
    q.next();
    EXPECT_EQ(value(), 8);
    EXPECT_EQ(q.moveBy(10), 10);
    EXPECT_EQ(value(), 18);
    EXPECT_EQ(q.moveBy(10 * Rows), Rows - 1 - 18); // stops on the last row
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(value(), Rows - 1);

    Query empty("select b9x13 from brak where b9x13 < 0");
    empty.setForwardOnly(true);
    empty.open();
    EXPECT_TRUE(empty.eof());
    empty.last();
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.recordCount(), 0);
}

TEST_F(QueryForwardOnlyTest, WhatItCannotServeIsRefusedAndTheCursorStays)
{
    q.open();
    EXPECT_THROW(q.recordCount(), Error); // counting would hold every row
    EXPECT_THROW(q.setRecNo(5), Error);
    EXPECT_EQ(value(), 0);
    for (int i = 0; i < 50; ++i)
        q.next();
    ASSERT_EQ(value(), 50);
    const std::vector<std::pair<const char *, std::function<void()>>> refused = {
        {"first", [&] { q.first(); }},
        {"prior", [&] { q.prior(); }},
        {"moveBy back", [&] { q.moveBy(-1); }},
        {"locate", [&] { q.locate("b9x13", 3); }},
        {"lookup", [&] { q.lookup("b9x13", {3}, "b9x13"); }},
        {"isEmpty", [&] { q.isEmpty(); }},
        {"count", [&] { q.recordCount(); }},
        {"valueAt", [&] { q.valueAt(10, q.fieldByName("b9x13")); }},
    };
    for (const auto &[what, call] : refused) {
        SCOPED_TRACE(what);
        try {
            call();
            ADD_FAILURE() << "not refused";
        } catch (const Error &e) {
            EXPECT_TRUE(QString(e.what()).contains("forward-only")) << e.what();
        }
        EXPECT_EQ(value(), 50);
        EXPECT_FALSE(q.eof());
    }
    q.next();
    EXPECT_EQ(value(), 51); // the walk goes on
    EXPECT_EQ(q.valueAt(int(q.recNo()), q.fieldByName("b9x13")).toInt(), 51);
    q.last();
    EXPECT_EQ(value(), Rows - 1);
    EXPECT_EQ(q.recNo(), Rows - 1);
    EXPECT_THROW(q.prior(), Error);
    EXPECT_EQ(value(), Rows - 1);
    EXPECT_THROW(q.setForwardOnly(false), Error); // the query must be closed
}

// A write while a walk is half done makes the query read the rest of its rows (the statement
// must let go of the file): the walk goes on over the rows as they were when it was opened.
TEST_F(QueryForwardOnlyTest, AWriteDuringTheWalkKeepsItsRows)
{
    q.open();
    for (int i = 0; i < 10; ++i)
        q.next();
    Database::exec("DELETE FROM brak WHERE B9x13 >= 100");
    int expected = 10;
    for (; !q.eof(); q.next())
        EXPECT_EQ(value(), expected++);
    EXPECT_EQ(expected, Rows);
    EXPECT_EQ(q.recordCount(), Rows);
}

// More rows than a server hands over at once: on a server they come through a cursor of the
// query's own, batch after batch, with its values as written (a quote among them) and other
// statements run between the batches; the cursor is gone once the walk is done or the query
// closed.
TEST_F(QueryForwardOnlyTest, AWalkOfManyBatchesReadsEveryRowInOrder)
{
    constexpr int Many = 12000;
    Database::exec("INSERT INTO brak (Data, B9x13) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL "
                   "SELECT i + 1 FROM n WHERE i < ?) SELECT '2026-03-02', i FROM n",
                   {Many - 1});
    const auto cursors = [] {
        return test::onServer() ? Database::scalar("SELECT count(*) FROM pg_cursors").toInt() : 0;
    };
    Query many("select b9x13 from brak where (Data = :d or 'x' = :other) and B9x13 >= :from "
               "order by b9x13");
    many.setForwardOnly(true);
    many.setParam("d", QDate(2026, 3, 2));
    many.setParam("other", "it's ? not a date");
    many.setParam("from", 0);
    for (int walk = 0; walk < 2; ++walk) {
        many.open();
        EXPECT_EQ(cursors(), test::onServer() ? 1 : 0);
        int expected = 0;
        for (; !many.eof(); many.next()) {
            ASSERT_EQ(many.fieldByName("b9x13")->asInteger(), expected++);
            if (expected % 4999 == 0)
                EXPECT_EQ(Database::scalar("SELECT count(*) FROM brak").toInt(), Rows + Many);
        }
        EXPECT_EQ(expected, Many);
        EXPECT_EQ(cursors(), 0);
        many.close();
    }
    many.open();
    many.next();
    many.close(); // part-way
    EXPECT_EQ(cursors(), 0);
}

TEST_F(QueryForwardOnlyTest, ReportRunOpensItsDetailQueryForwardOnly)
{
    Query detail("select b9x13 from brak order by b9x13");
    Report r("list");
    r.setDataset(&detail, "D");
    r.addBand(BandKind::Detail, 5).addField("D.b9x13", 0, 0, 20);
    r.addBand(BandKind::Summary, 5).addExpression("SUM(D.b9x13)", 0, 0, 30);
    bool forwardDuringRun = false;
    detail.afterOpen = [&](Dataset &) { forwardDuringRun = detail.forwardOnly(); };

    const ReportDocument doc = r.render();
    EXPECT_TRUE(forwardDuringRun);
    EXPECT_FALSE(detail.isOpen());
    EXPECT_FALSE(detail.forwardOnly()); // given back as it was
    ASSERT_EQ(doc.tables.size(), 1);
    ASSERT_EQ(doc.tables[0].rows.size(), Rows);
    EXPECT_EQ(doc.tables[0].rows[Rows - 1].value(0), QString::number(Rows - 1));

    // A query the caller opened (a grid may show it) is walked as it is, and can scroll back.
    detail.open();
    EXPECT_EQ(r.render().tables[0].rows.size(), Rows);
    EXPECT_FALSE(detail.forwardOnly());
    detail.first();
    EXPECT_EQ(detail.fieldByName("b9x13")->asInteger(), 0);
    EXPECT_EQ(detail.recordCount(), Rows);
}

} // namespace
