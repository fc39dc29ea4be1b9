// The waybill confirmation over values, on a bare database: no screens.

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/shopcheck.h"
#include "support/failingwrite.h"
#include "support/storedtext.h"
#include "support/tempdatabase.h"
#include "warehouse/waybill.h"

using namespace kadrix;
using namespace kadrix::test;

namespace {

class WaybillOperationTest : public test::TempDatabase
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp();
        Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                       "VALUES ('A1', 'Альбом', 'шт', 10, 50, 90, 1000), "
                       "('B2', 'Батарейка', 'шт', NULL, 5, 8, NULL)");
    }
    static WaybillLine line(const QString &kart, int kol, double cena, const QString &tovar = {})
    {
        return {kart,
                tovar.isEmpty() ? QVariant() : QVariant(tovar),
                1,
                "шт",
                kol,
                cena,
                QDate(2026, 3, 15),
                QTime(10, 0),
                1,
                1};
    }
    static QVariant value(const QString &sql) { return Database::scalar(sql); }
};

TEST_F(WaybillOperationTest, CardsHistoryAndHeaderByKind)
{
    const struct
    {
        WaybillKind kind;
        QVector<WaybillLine> lines;
        int a1Kol;
        double a1Summa;
        int b2Kol;
        int movements, newCards;
        const char *tip;
        double total;
    } cases[] = {
        {WaybillKind::Receipt, {line("A1", 2, 10), line("B2", 3, 1)}, 12, 1020, 3, 2, 0, "P", 23},
        // No lower bound: a transfer may leave a negative stock.
        {WaybillKind::Transfer,
         {line("A1", 15, 10), line("B2", 1, 1)},
         -5,
         850,
         -1,
         2,
         0,
         "R",
         151},
        // A code without a card is skipped on a receipt; a line without a code still counts.
        {WaybillKind::Receipt,
         {line("Z9", 4, 2), line("", 1, 7), line("A1", 1, 1)},
         11,
         1001,
         0,
         1,
         0,
         "P",
         16},
        // An inflow makes the card once; its second line adds to it.
        {WaybillKind::Inflow,
         {line("N9", 5, 12.5, "Рамка"), line("N9", 1, 12.5), line("A1", 1, 90)},
         11,
         1090,
         0,
         3,
         1,
         "P",
         165},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(&c - cases));
        Database::exec("UPDATE sklad SET Kol = 10, Summa = 1000 WHERE Kart = 'A1'");
        Database::exec("UPDATE sklad SET Kol = NULL, Summa = NULL WHERE Kart = 'B2'");
        Database::exec("DELETE FROM sklad WHERE Kart NOT IN ('A1', 'B2')");
        const int before = value("SELECT AUTO FROM genauto").toInt();
        const WaybillResult r = ConfirmWaybill({c.kind, "N-1", "Поставщик", c.lines});
        EXPECT_EQ(r.ko, before + 1);
        EXPECT_EQ(r.movements, c.movements);
        EXPECT_EQ(r.newCards, c.newCards);
        EXPECT_DOUBLE_EQ(r.total, c.total);
        EXPECT_EQ(value("SELECT Kol FROM sklad WHERE Kart = 'A1'").toInt(), c.a1Kol);
        EXPECT_DOUBLE_EQ(value("SELECT Summa FROM sklad WHERE Kart = 'A1'").toDouble(), c.a1Summa);
        EXPECT_EQ(value("SELECT COALESCE(Kol, 0) FROM sklad WHERE Kart = 'B2'").toInt(), c.b2Kol);
        EXPECT_EQ(value(QString("SELECT COUNT(*) FROM hissklad WHERE Ko = %1").arg(r.ko)).toInt(),
                  c.movements);
        EXPECT_EQ(
            storedText(QString("SELECT Tip, Nnak, Prim FROM nakladna WHERE Ko = %1").arg(r.ko)),
            QString(c.tip) + "N-1Поставщик");
        EXPECT_EQ(value("SELECT AUTO FROM genauto").toInt(), r.ko);
    }
    EXPECT_EQ(storedText("SELECT Kol, Art, Cena_pro FROM sklad WHERE Kart = 'N9'"), "6Рамка12.5");
}

TEST_F(WaybillOperationTest, RefusedOrFailedConfirmationWritesNothing)
{
    const auto untouched = [] {
        EXPECT_EQ(value("SELECT AUTO FROM genauto").toInt(), 0);
        EXPECT_EQ(value("SELECT Kol FROM sklad WHERE Kart = 'A1'").toInt(), 10);
        EXPECT_EQ(value("SELECT COUNT(*) FROM hissklad").toInt(), 0);
        EXPECT_EQ(value("SELECT COUNT(*) FROM nakladna").toInt(), 0);
    };
    EXPECT_THROW(ConfirmWaybill({WaybillKind::Receipt, "1", "", {}}), Error);
    EXPECT_THROW(ConfirmWaybill({WaybillKind::Receipt, "1", "", {line("", 0, 0)}}), Error);
    EXPECT_THROW(ConfirmWaybill({WaybillKind::Receipt, "1", "", {line("A1", -1, 5)}}), Error);
    untouched();
    // The history write of the second line fails: the first card's change goes too.
    failWrites("fail_b2", "INSERT", "hissklad", "injected", "NEW.Kart = 'B2'");
    Table stock("sklad.DB");
    stock.open();
    EXPECT_THROW(
        ConfirmWaybill({WaybillKind::Receipt, "1", "", {line("A1", 1, 1), line("B2", 1, 1)}}),
        Error);
    untouched();
    EXPECT_EQ(stock.fieldByName("Kol")->asInteger(), 10);
}

TEST_F(WaybillOperationTest, StockChangedByAnotherWriterIsAddedTo)
{
    Table stock("sklad.DB");
    stock.open();
    ASSERT_TRUE(stock.locate("Kart", "A1"));
    ASSERT_EQ(stock.fieldByName("Kol")->asInteger(), 10);
    // Another writer's sale after the screen read the card: a confirmation adds to what is
    // stored, not to what the screen last showed.
    Database::exec("UPDATE sklad SET Kol = Kol - 4 WHERE Kart = 'A1'");
    ConfirmWaybill({WaybillKind::Receipt, "1", "", {line("A1", 3, 1)}});
    stock.refresh();
    EXPECT_EQ(stock.fieldByName("Kol")->asInteger(), 9);
}

} // namespace

namespace {

// A receipt and a transfer at a price unlike the card's selling price: the shop's check finds
// nothing (the card's value follows the waybills' prices, its stock its movements); a stock
// changed beside its movements is found.
TEST_F(WaybillOperationTest, TheShopCheckFollowsWhatTheWaybillsKeep)
{
    Waybill in;
    in.kind = WaybillKind::Inflow;
    in.number = "1";
    in.lines = {line("F200", 50, 175, "Фильтр")};
    ConfirmWaybill(in);
    Database::exec("UPDATE sklad SET Cena_pro = 350 WHERE Kart = 'F200'");
    Waybill out;
    out.kind = WaybillKind::Transfer;
    out.number = "2";
    out.lines = {line("F200", 10, 175)};
    out.lines[0].koper = 2;
    ConfirmWaybill(out);
    EXPECT_EQ(value("SELECT Summa FROM sklad WHERE Kart = 'F200'").toDouble(), 7000);
    EXPECT_EQ(CheckShopRules(), QStringList());
    Database::exec("UPDATE sklad SET Kol = Kol + 1 WHERE Kart = 'F200'");
    EXPECT_EQ(CheckShopRules(),
              QStringList{"Товар F200: остаток 41 не равен итогу его движений 40"});
}

} // namespace
