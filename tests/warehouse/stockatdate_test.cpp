#include "warehouse/stockatdate.h"
#include "warehouse/waybilldocsfixture.h"

#include "core/engine/dataset.h"

using namespace kadrix;

namespace {

class StockAtDateTest : public test::WaybillDocsDatabase
{
protected:
    const QDate Day{2026, 3, 1};

    struct QviborRow
    {
        QString kod;
        int ostk;
        double prix, rasx;
        bool operator==(const QviborRow &) const = default;
    };

    // Qvibor's rows as the screen's grid shows them, for the day.
    static QVector<QviborRow> qvibor(const QDate &day)
    {
        Query q(StockAtDate::sql().join('\n'));
        q.setParam("d1", day);
        q.setParam("d2", day);
        q.open();
        QVector<QviborRow> rows;
        for (q.first(); !q.eof(); q.next())
            rows.append({q.fieldByName("kod")->asString(), q.fieldByName("ostk")->asInteger(),
                         q.fieldByName("prix")->asFloat(), q.fieldByName("rasx")->asFloat()});
        return rows;
    }
};

void PrintTo(const StockAtDate::Row &r, std::ostream *os)
{
    *os << r.kod.toStdString() << " '" << r.art.toStdString() << "' " << r.ost;
}

} // namespace

// The case of a card with 20 in stock that received 10 and sold 3 after the day: rows
// (20, 1, 1), (0, 10, 0), (0, 0, 3), and 20 - 1 - 10 + 1 + 3 = 13 at the end of the day.
TEST_F(StockAtDateTest, WorksBackFromTheCurrentStock)
{
    addCard("A1", "Альбом", 20, 100, 2000);
    addMovement(50, "A1", 1, 10, 80, Day.addDays(3));
    addMovement(51, "A1", 3, 3, 100, Day.addDays(5));

    QVector<QviborRow> rows = qvibor(Day);
    std::sort(rows.begin(), rows.end(), [](const QviborRow &a, const QviborRow &b) {
        return std::tie(a.ostk, a.prix) > std::tie(b.ostk, b.prix);
    });
    EXPECT_EQ(rows, (QVector<QviborRow>{{"A1", 20, 1, 1}, {"A1", 0, 10, 0}, {"A1", 0, 0, 3}}));
    EXPECT_EQ(StockAtDate::compute(Day), (QVector<StockAtDate::Row>{{"A1", "Альбом", 13}}));
}

// Which movements count, case by case: each row is a card's current stock, its movements
// (kind, quantity, days after the day) and its stock at the end of the day.
TEST_F(StockAtDateTest, CountsTheMovementsAfterTheDayByKind)
{
    struct Move
    {
        int koper, kol, daysAfter;
    };
    const struct
    {
        const char *what;
        int kol;
        QVector<Move> moves;
        int expected;
    } cases[] = {
        {"no movement after the day", 7, {}, 7},
        {"a movement on the day itself is done by its end", 7, {{1, 5, 0}, {3, 2, 0}}, 7},
        {"earlier movements are in the current stock", 7, {{1, 5, -3}}, 7},
        {"a return after the day is taken off", 4, {{5, 1, 1}}, 3},
        {"transfers, sales and photo work after the day are put back",
         0,
         {{2, 3, 1}, {3, 2, 2}, {4, 1, 3}},
         6},
        {"a negative stock", -5, {{3, 2, 1}}, -3},
    };
    int n = 0;
    QVector<StockAtDate::Row> expected;
    for (const auto &c : cases) {
        const QString kart = QString("K%1").arg(++n);
        addCard(kart, "Товар " + kart, c.kol, 1, c.kol);
        for (const Move &m : c.moves)
            addMovement(100 + n, kart, m.koper, m.kol, 1, Day.addDays(m.daysAfter));
        expected.append({kart, "Товар " + kart, c.expected});
    }
    const QVector<StockAtDate::Row> got = StockAtDate::compute(Day);
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << cases[i].what;
}

// Movements of a code that has no card give a row of their own (no name); two cards sharing a
// code both count (the rows are not merged as duplicates); rows come ordered by code.
TEST_F(StockAtDateTest, CodesWithoutACardAndSharedCodes)
{
    addCard("B2", "Батарейка", 5, 20, 100);
    addCard("B2", "Батарейка", 5, 20, 100);
    addMovement(60, "Z9", 2, 4, 10, Day.addDays(1));
    addMovement(61, "A0", 1, 2, 10, Day.addDays(1));
    EXPECT_EQ(StockAtDate::compute(Day),
              (QVector<StockAtDate::Row>{{"A0", "", -2}, {"B2", "Батарейка", 10}, {"Z9", "", 4}}));
    QStringList codes;
    for (const QviborRow &r : qvibor(Day))
        codes << r.kod;
    EXPECT_EQ(codes, (QStringList{"A0", "B2", "B2", "Z9"}));
}
