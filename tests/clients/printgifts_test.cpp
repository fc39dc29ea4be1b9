// Gifts for an order's prints without the screen: what the gift query offers for an order's
// size, and what issuing writes.
#include "clients/printgifts.h"

#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/sessionstate.h"
#include "support/failingwrite.h"
#include "support/storedtext.h"
#include "support/tempdatabase.h"

#include <QSqlQuery>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class PrintGiftsTest : public TempDatabase
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp();
        auto card = [](const char *kart, const char *art, int kol, double cena) {
            Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                           "VALUES (?, ?, 'шт', ?, 1, ?, ?)",
                           {kart, art, kol, cena, kol * cena});
        };
        card("A", "Магнит", 10, 5);
        card("B", "Рамка", 10, 20);
        card("C", "Альбом", 10, 30);
        card("Z", "Кончились", 0, 7);
        auto rule = [](const char *kart, int minkf, int maxkf, int kolpod) {
            Database::exec(
                "INSERT INTO present (Kodpres, Minkf, Maxkf, Kolpod) VALUES (?, ?, ?, ?)",
                {kart, minkf, maxkf, kolpod});
        };
        rule("A", 1, 35, 1);
        rule("B", 36, 100, 2);
        rule("C", 50, 200, 1);
        rule("Z", 1, 1000, 1);
        rule("NOCARD", 1, 1000, 1);
        rule("A", 0, 0, 3);
    }
    static void order(int ko, int kolkadr)
    {
        Database::exec("INSERT INTO hisfoto (Kodkl, Ko, Kolkadr, Oplata) VALUES (1, ?, ?, FALSE)",
                       {ko, kolkadr});
    }
    static QStringList offered(int ko)
    {
        Query q(GiftQuerySql().join('\n'));
        q.setParam("oper", ko);
        q.open();
        QStringList lines;
        for (const GiftLine &l : GiftLinesOf(q))
            lines << QString("%1 %2 %3 %4").arg(l.kart, l.art).arg(l.kol).arg(l.kolpod);
        lines.sort();
        return lines;
    }
};

} // namespace

TEST_F(PrintGiftsTest, TheRulesWhoseRangeHoldsTheOrderAndWhoseGoodsAreInStock)
{
    const struct
    {
        int kolkadr;
        QStringList lines;
    } cases[] = {
        {35, {"A Магнит 10 1"}},
        {36, {"B Рамка 10 2"}},
        {60, {"B Рамка 10 2", "C Альбом 10 1"}}, // two rules at once
        {0, {"A Магнит 10 3"}},                  // an order of 0 prints
        {150, {"C Альбом 10 1"}},
        {1001, {}},
    };
    int ko = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kolkadr);
        order(++ko, c.kolkadr);
        EXPECT_EQ(offered(ko), c.lines);
    }
}

TEST_F(PrintGiftsTest, TheListIsRefilledAndIssuingSkipsZeroAndMissingCards)
{
    FillGiftList(1, {{"X", "Старое", 1, 1}});
    // Another workstation's offer is its own: refilling this session's list leaves it.
    Database::exec("INSERT INTO podarok (Kart, Art, Kol, Kolpod, Sessionid) VALUES "
                   "('Y', 'Чужое', 1, 1, ?)",
                   {SessionState::current().Session + 1});
    FillGiftList(1, {{"B", "Рамка", 10, 2}, {"C", "Альбом", 10, 0}, {"GONE", "Нет карты", 5, 1}});
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM podarok WHERE Sessionid = ?",
                               {SessionState::current().Session})
                  .toInt(),
              3);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM podarok WHERE Kart = 'X'").toInt(), 0);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM podarok WHERE Kart = 'Y'").toInt(), 1);

    const int added =
        IssueGifts(7, {{"B", "Рамка", 10, 2}, {"C", "Альбом", 10, 0}, {"GONE", "Нет карты", 5, 1}},
                   QDate(2026, 3, 15), QTime(11, 30), 1, 1);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(Database::scalar("SELECT Kol FROM sklad WHERE Kart = 'B'").toInt(), 8);
    EXPECT_DOUBLE_EQ(Database::scalar("SELECT Summa FROM sklad WHERE Kart = 'B'").toDouble(), 160);
    EXPECT_EQ(Database::scalar("SELECT Kol FROM sklad WHERE Kart = 'C'").toInt(), 10);
    QSqlQuery q =
        Database::exec("SELECT Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil FROM hissklad");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);
    EXPECT_EQ(q.value(1).toString(), "B");
    EXPECT_EQ(q.value(2).toInt(), 4);
    EXPECT_EQ(q.value(3).toInt(), 2);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 20);
    EXPECT_EQ(q.value(5).toString(), "2026-03-15");
    EXPECT_EQ(storedValueText(q.value(6)), "11:30:00");
    EXPECT_EQ(q.value(7).toInt(), 1);
    EXPECT_EQ(q.value(8).toInt(), 1);
    EXPECT_FALSE(q.next());

    EXPECT_NE(GiftLinesProblem({{"B", "Рамка", 10, -1}}), "");
    EXPECT_NE(GiftLinesProblem({{"B", "Рамка", 10, 100001}}), "");
    EXPECT_EQ(GiftLinesProblem({{"B", "Рамка", 10, 0}}), "");
}

TEST_F(PrintGiftsTest, AFailingMovementIssuesNothing)
{
    failWrites("fail", "INSERT", "hissklad", "отказ", "NEW.Kart = 'C'");
    EXPECT_THROW(IssueGifts(7, {{"B", "Рамка", 10, 2}, {"C", "Альбом", 10, 1}}, QDate(2026, 3, 15),
                            QTime(11, 30), 1, 1),
                 Error);
    EXPECT_EQ(Database::scalar("SELECT Kol FROM sklad WHERE Kart = 'B'").toInt(), 10);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM hissklad").toInt(), 0);
}
