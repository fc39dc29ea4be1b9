// A long list, where the grid's positions after a locate are estimated instead of counted:
// the rows the grid reads around the cursor, the cursor's moves and recNo() still give exactly
// what plain SQL gives, and so do the list's ends once reached. Short lists (the differential
// test) count exactly; this one is long enough that the middle is estimated.

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "support/tempdatabase.h"

#include <algorithm>
#include <random>

using namespace kadrix;

namespace {

class EstimatedPositionTest : public test::TempDatabase
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp();
        std::mt19937 rng(7);
        Transaction tx;
        for (int k = 1; k <= Rows; ++k) {
            // Names crowd at the start of the alphabet, so an estimate from the key is off.
            const QString name =
                QString("%1%2").arg(QChar('a' + int(rng() % 3))).arg(rng() % 100000);
            Database::exec(
                "INSERT INTO klient (Kodkl, Klname, Kolfilm, kltype) VALUES (?, ?, ?, 'S')",
                {k, name, int(rng() % 5)});
        }
        tx.commit();
    }

    // Kodkl of the rows in the name order (ignoring case), under a condition.
    static QList<int> sqlOrder(const QString &where = {})
    {
        QList<int> out;
        QSqlQuery q = Database::exec("SELECT Kodkl FROM klient" +
                                     (where.isEmpty() ? QString() : " WHERE " + where) +
                                     " ORDER BY lower(Klname), Klname, rowid");
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }

    static constexpr int Rows = 6000;
};

// Either way round: the name's index walked up (a title clicked twice) estimates and reads
// the other way.
TEST_F(EstimatedPositionTest, GridRowsAndMovesAroundALocatedRowAreExact)
{
    for (const QString &filter : {QString(), QString("Kolfilm = 3")})
        for (const bool down : {false, true}) {
            SCOPED_TRACE(filter.toStdString() + (down ? " descending" : ""));
            QList<int> order = sqlOrder(filter.isEmpty() ? QString() : "Kolfilm = 3");
            if (down)
                std::reverse(order.begin(), order.end());
            Table t("klient.DB");
            t.setIndexName("Klname");
            if (down)
                t.setSortOrder("Klname", true);
            if (!filter.isEmpty()) {
                t.setFilter(filter);
                t.setFiltered(true);
            }
            t.open();
            Field *kod = t.fieldByName("Kodkl");
            for (int target : {order[order.size() / 2], order[order.size() / 3], order.last(),
                               order[order.size() - 700]}) {
                ASSERT_TRUE(t.locate("Kodkl", target));
                const int exact = int(order.indexOf(target));
                // The rows the grid shows around the cursor are the rows around it in plain SQL
                // (an estimate so far off that the list's start is met is put right on the way:
                // the positions move, the cursor's with them).
                for (int d = -100; d <= 100; ++d) {
                    if (exact + d < 0 || exact + d >= order.size())
                        continue;
                    ASSERT_EQ(t.valueAt(t.viewCurrentRow() + d, kod).toInt(), order[exact + d])
                        << target << " " << d;
                }
                // Moving the cursor walks the same rows.
                for (int i = 0; i < 70 && exact + i + 1 < order.size(); ++i) {
                    t.next();
                    ASSERT_EQ(kod->asInteger(), order[exact + i + 1]);
                }
                for (int i = 0; i < 140 && exact + 70 - i - 1 >= 0; ++i) {
                    t.prior();
                    ASSERT_EQ(kod->asInteger(),
                              order[qMin<int>(exact + 70, order.size() - 1) - i - 1]);
                }
                ASSERT_EQ(t.recNo(), order.indexOf(kod->asInteger()));
                ASSERT_EQ(t.recordCount(), order.size());
            }
            // Scrolling up from a located row reaches the list's true start.
            ASSERT_TRUE(t.locate("Kodkl", order[order.size() / 2]));
            for (int row = t.viewCurrentRow(); row >= 0; --row)
                t.valueAt(row, kod);
            // Reached by reading: the first row sits at position 0 now and the count is exact.
            const int first = t.viewCurrentRow() - t.recNo();
            EXPECT_EQ(first, 0);
            EXPECT_EQ(t.valueAt(0, kod).toInt(), order.first());
            EXPECT_EQ(t.viewRowCount(), order.size());
            t.first();
            EXPECT_EQ(kod->asInteger(), order.first());
            t.last();
            EXPECT_EQ(kod->asInteger(), order.last());
            EXPECT_EQ(t.recNo(), order.size() - 1);
            // Deleting in the middle leaves the cursor on the next row.
            ASSERT_TRUE(t.locate("Kodkl", order[order.size() / 2]));
            t.remove();
            EXPECT_EQ(kod->asInteger(), order[order.size() / 2 + 1]);
            EXPECT_EQ(t.recNo(), order.size() / 2);
        }
}

// Ctrl+End on a filtered list is read up from the end without counting the rows before: the
// rows above the last, the walk up from it and its position are those of plain SQL, and going
// back and forth between the two ends keeps giving the same rows.
TEST_F(EstimatedPositionTest, LastRowsOfAFilteredListAreExactWithoutACount)
{
    for (const char *filter : {"Kolfilm = 3", "Kolfilm <> 3"}) {
        SCOPED_TRACE(filter);
        const QList<int> order = sqlOrder(filter);
        Table t("klient.DB");
        t.setIndexName("Klname");
        t.setFilter(filter);
        t.setFiltered(true);
        t.open();
        Field *kod = t.fieldByName("Kodkl");
        for (int round = 0; round < 2; ++round) {
            t.last();
            ASSERT_EQ(kod->asInteger(), order.last());
            const int cur = t.viewCurrentRow();
            for (int d = 0; d < 100; ++d)
                ASSERT_EQ(t.valueAt(cur - d, kod).toInt(), order[order.size() - 1 - d]) << d;
            for (int i = 2; i <= 80; ++i) {
                t.prior();
                ASSERT_EQ(kod->asInteger(), order[order.size() - i]);
            }
            EXPECT_EQ(t.recNo(), order.size() - 80);
            t.first();
            EXPECT_EQ(kod->asInteger(), order.first());
            EXPECT_EQ(t.valueAt(1, kod).toInt(), order[1]);
        }
    }
}

// A list long enough that a scroll-bar jump into its middle is read by key, not by skipping
// the rows before: the rows shown there run as in plain SQL, and the cursor, left far away,
// still steps to its true neighbours and tells its exact position.
class LongListJumpTest : public EstimatedPositionTest
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp(); // its own rows, not the short list's
        Database::exec(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?), "
            // Names in no order of the codes, the same on both stores.
            "named(x, name) AS (SELECT x, CASE x * 31 % 3 WHEN 0 THEN 'a' WHEN 1 THEN 'b' "
            "ELSE 'c' END || CAST(x * 7919 % 100000 AS TEXT) FROM n) "
            "INSERT INTO klient (Kodkl, Klname, Klname_fold, Kolfilm, kltype) "
            "SELECT x, name, kfold(name), x * 7 % 5, 'S' FROM named",
            {Rows});
    }
    static constexpr int Rows = 80000;
};

TEST_F(LongListJumpTest, RowsAtAJumpAreThoseOfPlainSqlAndTheCursorKeepsItsPlace)
{
    for (const QString &filter : {QString(), QString("Kolfilm <> 3")}) {
        SCOPED_TRACE(filter.toStdString());
        const QList<int> order = sqlOrder(filter.isEmpty() ? QString() : "Kolfilm <> 3");
        Table t("klient.DB");
        t.setIndexName("Klname");
        if (!filter.isEmpty()) {
            t.setFilter(filter);
            t.setFiltered(true);
        }
        t.open();
        Field *kod = t.fieldByName("Kodkl");
        // A filtered list is counted first: until then the grid learns its length by reading.
        const int n = filter.isEmpty() ? t.viewRowCount() : t.recordCount();
        int cursorAt = 0;
        for (int top : {n / 2, n / 3, n - 9000, n / 4 + 100}) {
            SCOPED_TRACE(top);
            // The rows from the jump's landing on, and back above it, follow the SQL order.
            const int landed = int(order.indexOf(t.valueAt(top, kod).toInt()));
            ASSERT_GE(landed, 0);
            for (int d = -150; d <= 150; ++d)
                ASSERT_EQ(t.valueAt(top + d, kod).toInt(), order[landed + d]) << d;
            // The cursor never left its row: it steps to the next one and knows where it is.
            EXPECT_EQ(kod->asInteger(), order[cursorAt]);
            t.next();
            ++cursorAt;
            EXPECT_EQ(kod->asInteger(), order[cursorAt]);
            EXPECT_EQ(t.recNo(), cursorAt);
            // Next time the cursor stands where the grid jumped to.
            ASSERT_TRUE(t.locate("Kodkl", order[landed + 5]));
            cursorAt = landed + 5;
        }
        EXPECT_EQ(t.recordCount(), order.size());
    }
}

// Going back to a place the scroll bar was dragged to shows the rows read there before while the
// rows stay the same; once they have changed, it shows them as they are now.
TEST_F(LongListJumpTest, AJumpBackShowsTheRowsAsTheyAreNow)
{
    Table t("klient.DB");
    t.setIndexName("Klname");
    t.open();
    Field *kod = t.fieldByName("Kodkl");
    const int n = t.viewRowCount();
    const auto rowsAt = [&](int top) {
        QList<int> out;
        for (int r = top - 100; r < top + 100; ++r)
            out << t.valueAt(r, kod).toInt();
        return out;
    };
    // The rows around a landing run as in plain SQL.
    const auto followSql = [&](const QList<int> &rows) {
        const QList<int> order = sqlOrder();
        const qsizetype landed = order.indexOf(rows.first());
        ASSERT_GE(landed, 0);
        ASSERT_LE(landed + rows.size(), order.size());
        EXPECT_EQ(rows, order.mid(landed, rows.size()));
    };
    const QList<int> middle = rowsAt(n / 2);
    followSql(middle);
    followSql(rowsAt(n / 3));
    EXPECT_EQ(rowsAt(n / 2), middle);
    // A cursor left at another landing keeps its row there and steps on from it.
    const QList<int> third = rowsAt(n / 3);
    ASSERT_TRUE(t.locate("Kodkl", third[100]));
    EXPECT_EQ(rowsAt(n / 2), middle);
    EXPECT_EQ(kod->asInteger(), third[100]);
    t.next();
    const qsizetype after = sqlOrder().indexOf(third[100]) + 1;
    EXPECT_EQ(kod->asInteger(), sqlOrder()[after]);
    EXPECT_EQ(t.recNo(), after);
    // Rows shown in the middle go, and new ones come among them.
    const int gone = middle[100], kept = middle[120];
    const QString name =
        Database::scalar("SELECT Klname FROM klient WHERE Kodkl = ?", {kept}).toString();
    Database::exec("DELETE FROM klient WHERE Kodkl = ?", {gone});
    for (int k = 1; k <= 3; ++k)
        Database::exec("INSERT INTO klient (Kodkl, Klname, Klname_fold, Kolfilm, kltype) "
                       "VALUES (?, ?, kfold(?), 0, 'S')",
                       {Rows + k, name + QString::number(k), name + QString::number(k)});
    followSql(rowsAt(n / 3));
    const QList<int> now = rowsAt(n / 2);
    followSql(now);
    EXPECT_FALSE(now.contains(gone));
    // The cursor goes to a row there and knows its exact place.
    ASSERT_TRUE(t.locate("Kodkl", kept));
    EXPECT_EQ(t.recNo(), sqlOrder().indexOf(kept));
}

// A scroll-bar drag lands near where it was let go, whether the list's order has nothing to do
// with the order the rows were written in or follows it.
TEST_F(LongListJumpTest, AJumpLandsNearItsPlace)
{
    const struct
    {
        const char *index, *order;
        double within; // of the list
    } cases[] = {{"Klname", "lower(Klname), Klname, rowid", 0.05}, {"", "Kodkl", 0.01}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        QList<int> order;
        QSqlQuery q = Database::exec(QString("SELECT Kodkl FROM klient ORDER BY ") + c.order);
        while (q.next())
            order << q.value(0).toInt();
        Table t("klient.DB");
        t.setIndexName(c.index);
        t.open();
        Field *kod = t.fieldByName("Kodkl");
        const int n = t.viewRowCount();
        for (int top : {n / 2, n / 3, 2 * n / 3}) {
            const qsizetype landed = order.indexOf(t.valueAt(top, kod).toInt());
            EXPECT_NEAR(double(landed), double(top), c.within * n) << top;
        }
    }
}

} // namespace
