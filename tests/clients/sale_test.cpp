// The rules and operations of the goods sale, the settlement actions and the defect register,
// without screens.

#include "clients/defect.h"
#include "clients/sale.h"
#include "clients/settlement.h"
#include "core/amountinwords.h"
#include "core/clock.h"
#include "core/demodata.h"
#include "core/error.h"
#include "core/sessionstate.h"
#include "shopstate.h"
#include "support/failingwrite.h"
#include "support/storedtext.h"
#include "support/tempdatabase.h"

#include <cmath>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class ShopTest : public TempDatabase
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp();
        seedShop();
        SessionState::clear();
        SessionState::current().UserId = 4;
        SessionState::current().Kodfil = 2;
    }
    void TearDown() override
    {
        SessionState::clear();
        TempDatabase::TearDown();
    }
    static QVariant value(const QString &sql, const QVariantList &values = {})
    {
        return Database::scalar(sql, values);
    }
    static int stock(const QString &kart)
    {
        return value("SELECT Kol FROM sklad WHERE Kart = ?", {kart}).toInt();
    }
    static SaleInput sale(const QString &kart, int kol, double avans = 0, int kodkl = 2)
    {
        SaleInput in;
        in.kodkl = kodkl;
        in.kart = kart;
        in.kol = kol;
        in.kbonus = 1;
        in.avans = avans;
        in.opened = QTime(9, 55, 0);
        return in;
    }
};

TEST(SaleRules, AmountPrepaymentAndFilms)
{
    // A prepayment above the price leaves a negative amount: that part goes back to the
    // deposit. A gift takes no prepayment. Amounts are whole kopecks: 0.05 of 7391.50 is
    // 369.575, so 7021.93.
    const struct
    {
        int kol;
        double cena, procent, avans;
        bool podarok;
        double avansTaken, summa, unused;
    } amounts[] = {
        {2, 100, 0.1, 30, false, 30, 150, 0},    {1, 20, 0, 50, false, 50, -30, 30},
        {3, 10, 0, 0, false, 0, 30, 0},          {0, 10, 0.5, 0, false, 0, 0, 0},
        {1, 100, 0, 40, true, 0, 100, 0},        {1, 7391.5, 0.05, 0, false, 0, 7021.93, 0},
        {1, 369.575, 0, 0, false, 0, 369.58, 0}, {3, 0.1, 0, 0.1, false, 0.1, 0.2, 0}};
    for (const auto &c : amounts) {
        const SaleAmounts a = PriceSale(c.kol, c.cena, c.procent, c.avans, c.podarok);
        EXPECT_EQ(a.avans, c.avansTaken) << c.kol << " × " << c.cena;
        EXPECT_EQ(a.summa, c.summa) << c.kol << " × " << c.cena;
        EXPECT_EQ(a.unused, c.unused) << c.kol << " × " << c.cena;
        EXPECT_EQ(SaleSumma(c.kol, c.cena, c.procent, c.avans, c.podarok), c.summa);
    }

    for (const char *film : {"1/36", "1/"})
        EXPECT_TRUE(IsFilm(film)) << film;
    for (const char *other : {"11/36", "A1/36", "1", " 1/36", ""})
        EXPECT_FALSE(IsFilm(other)) << other;

    EXPECT_EQ(PlainNumber(150), "150");
    EXPECT_EQ(PlainNumber(150.5), "150.5");
    bool ok = false;
    EXPECT_EQ(GiftLimit(" 150 ", &ok), 150);
    EXPECT_TRUE(ok);
    GiftLimit("сто", &ok);
    EXPECT_FALSE(ok);

    EXPECT_EQ(FreeFilmsAfterPayment(5, 3), 2);
    EXPECT_EQ(FreeFilmsAfterPayment(2, 3), 0);
}

TEST(SaleRules, BadInputIsNamed)
{
    SaleInput good;
    good.kart = "A1";
    good.kol = 1;
    EXPECT_EQ(SaleInputProblem(good), "");
    const struct
    {
        QString kart;
        int kol;
        double avans;
        const char *problem;
    } cases[] = {{"", 1, 0, SaleText::NoGoods},       {"  ", 1, 0, SaleText::NoGoods},
                 {"A1", 0, 0, SaleText::BadQuantity}, {"A1", -2, 0, SaleText::BadQuantity},
                 {"A1", 1, -5, SaleText::BadAvans},   {"A1", 1, NAN, SaleText::BadAvans},
                 {"A1", 1, 1e12, SaleText::BadAvans}};
    for (const auto &c : cases) {
        SaleInput in = good;
        in.kart = c.kart;
        in.kol = c.kol;
        in.avans = c.avans;
        EXPECT_EQ(SaleInputProblem(in), c.problem) << c.kart.toStdString() << c.kol << c.avans;
    }
}

TEST_F(ShopTest, SaleWritesRowStockMovementAndClient)
{
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 5, 0)));
    SaleInput in = sale("A1", 3, 20, 1);
    in.kbonus = 2;
    in.oplata = true;
    const SaleResult r = RecordSale(in);
    EXPECT_EQ(r.ko, 1);
    EXPECT_EQ(value("SELECT AUTO FROM genauto").toInt(), 1);
    EXPECT_DOUBLE_EQ(r.summa, 3 * 10 - 3 * 10 * 0.1 - 20);
    QSqlQuery q = Database::exec(
        "SELECT Kodkl, Kart, Ko, Beznal, Oplata, Data, Time, Cena, Kol, Summa, Podarok, Kbonus, "
        "Avans, Dataopl, Timeopl, Back, Databack, Realis FROM prosklad");
    ASSERT_TRUE(q.next());
    const QVariantList expected = {1,          "A1", 1,          0, 1, "2026-03-15", "09:55:00",
                                   10.0,       3,    r.summa,    0, 2, 20.0,         "2026-03-15",
                                   "10:05:00", 0,    QVariant(), 0};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(storedValueText(q.value(i)), storedValueText(expected[i])) << "field " << i;
    EXPECT_FALSE(q.next());
    // Stock 3, quantity 3: accepted, and the card's value follows.
    EXPECT_EQ(stock("A1"), 0);
    EXPECT_EQ(value("SELECT Summa FROM sklad WHERE Kart = 'A1'").toDouble(), 0);
    EXPECT_EQ(storedText("SELECT Ko, ' ', Kart, ' ', Koper, ' ', Kol, ' ', Cena, ' ', Data, ' ', "
                         "Time, ' ', Userid, ' ', Kfil FROM hissklad"),
              "1 A1 3 3 10.0 2026-03-15 10:05:00 4 2");
    // The deposit of 30 gave the advance of 20 and keeps the rest.
    EXPECT_EQ(value("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(), 10);
}

// The deposit is lowered by what the sale takes of it, from its stored value: what another
// workstation added since the screen read it stays, a gift takes nothing, and what the price
// does not use of the advance comes back.
TEST_F(ShopTest, TheDepositGivesExactlyWhatTheSaleTakes)
{
    const struct
    {
        const char *name;
        QVariant predopl;
        double avans, addedMeanwhile;
        bool podarok;
        QVariant after;
    } cases[] = {
        {"part of the deposit as the advance", 50.0, 20, 0, false, 30.0},
        {"a deposit added to on another workstation", 50.0, 50, 100, false, 100.0 + 30},
        {"the advance above the price comes back", 50.0, 50, 0, false, 30.0},
        {"a gift takes nothing", 50.0, 50, 0, true, 50.0},
        {"a deposit below the advance: the desk took the rest", 10.0, 40, 0, false, 20.0},
        {"no deposit stays none", QVariant(), 30, 0, false, QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Database::exec("UPDATE klient SET Predopl = ? WHERE Kodkl = 1", {c.predopl});
        SaleInput in = sale("1/36", 1, c.avans, 1); // 20.00
        in.podarok = c.podarok;
        if (c.addedMeanwhile != 0)
            Database::exec("UPDATE klient SET Predopl = Predopl + ? WHERE Kodkl = 1",
                           {c.addedMeanwhile});
        const SaleResult r = RecordSale(in);
        const QVariant predopl = value("SELECT Predopl FROM klient WHERE Kodkl = 1");
        EXPECT_EQ(predopl.isNull(), c.after.isNull());
        if (!c.after.isNull())
            EXPECT_EQ(predopl.toDouble(), c.after.toDouble());
        EXPECT_EQ(value("SELECT Avans FROM prosklad WHERE Ko = ?", {r.ko}).toDouble(),
                  c.podarok ? 0 : c.avans);
    }
}

TEST_F(ShopTest, PrepaymentAndFreeFilmsOfTheClient)
{
    // Price 20.00, no discount, prepayment 50.00: the client keeps 30.00 of it.
    Database::exec("UPDATE klient SET Predopl = 50 WHERE Kodkl = 1");
    RecordSale(sale("1/36", 1, 50, 1));
    EXPECT_EQ(value("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(), 30);
    EXPECT_EQ(value("SELECT Free_films FROM klient WHERE Kodkl = 1").toInt(), 5 + 1);
    // Three films give three developments; look-alike codes give nothing. An empty prepayment
    // stays empty.
    const struct
    {
        const char *kart;
        int films;
    } cases[] = {{"1/36", 2 + 3}, {"11/36", 5}, {"A1/36", 5}};
    for (const auto &c : cases)
        RecordSale(sale(c.kart, 3));
    EXPECT_EQ(value("SELECT Free_films FROM klient WHERE Kodkl = 2").toInt(), 5);
    EXPECT_TRUE(value("SELECT Predopl FROM klient WHERE Kodkl = 2").isNull());
}

// A refused or failing sale changes nothing, not even the operation counter.
TEST_F(ShopTest, RefusedOrFailingSaleLeavesEverything)
{
    const QString before = shopState();
    const struct
    {
        SaleInput input;
        const char *message;
    } refused[] = {{sale("A1", 4), SaleText::StockExceeded},
                   {sale("NONE", 1), "Товар с кодом NONE не найден на складе."},
                   {sale("", 1), SaleText::NoGoods},
                   {sale("A1", -1), SaleText::BadQuantity}};
    for (const auto &c : refused) {
        try {
            RecordSale(c.input);
            ADD_FAILURE() << "sold " << c.input.kart.toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(shopState(), before);
    }
    failWrites("fail_move", "INSERT", "hissklad", "движение отклонено");
    SaleInput film = sale("1/36", 2, 0, 1);
    EXPECT_THROW(RecordSale(film), Error);
    EXPECT_EQ(shopState(), before);
}

// The prepayment of a receipt is used once, in line order: each line takes what its price
// leaves, a gift none, the last line that takes any the rest.
TEST(SaleRules, PrepaymentOfAReceiptInLineOrder)
{
    const struct
    {
        double avans;
        QVector<double> prices;
        QVector<bool> gifts;
        QVector<double> taken;
    } cases[] = {
        {30, {18, 18, 90}, {false, false, false}, {18, 12, 0}},
        {30, {9, 18}, {false, false}, {9, 21}},
        {30, {100}, {false}, {30}},
        {30, {100, 20}, {true, false}, {0, 30}},
        {30, {10, 100}, {false, true}, {30, 0}},
        {0, {10, 20}, {false, false}, {0, 0}},
        {0.3, {0.1, 0.1, 0.1}, {false, false, false}, {0.1, 0.1, 0.1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitAdvance(c.avans, c.prices, c.gifts), c.taken) << c.avans;
}

// Three goods in one receipt: one transaction, each line its own operation number, row, stock
// and movement; the prepayment used once; the receipt's number in every line.
TEST_F(ShopTest, SeveralGoodsInOneReceipt)
{
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 5, 0)));
    // Client 1 keeps 30.00; discount 2 is 10 %: 2 × 10.00 → 18.00, 20.00 → 18.00, 100.00 → 90.00.
    SaleInput a = sale("A1", 2, 30, 1), b = sale("1/36", 1, 0, 1), c = sale("G1", 1, 0, 1);
    for (SaleInput *in : {&a, &b, &c})
        in->kbonus = 2;
    const QVector<SaleResult> r = RecordSales({a, b, c});
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(storedText("SELECT Ko, ' ', Kart, ' ', Kol, ' ', Cena, ' ', Avans, ' ', Summa, ' ', "
                         "Chek FROM prosklad ORDER BY Ko"),
              "1 A1 2 10.0 18.0 0.0 1,2 1/36 1 20.0 12.0 6.0 1,3 G1 1 100.0 0.0 90.0 1");
    EXPECT_EQ(storedText("SELECT Ko, ' ', Kart, ' ', Koper, ' ', Kol FROM hissklad ORDER BY Ko"),
              "1 A1 3 2,2 1/36 3 1,3 G1 3 1");
    EXPECT_EQ(stock("A1"), 1);
    EXPECT_EQ(stock("1/36"), 9);
    EXPECT_EQ(stock("G1"), 4);
    EXPECT_EQ(value("SELECT Summa FROM sklad WHERE Kart = 'G1'").toDouble(), 400);
    EXPECT_EQ(value("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(), 0);
    EXPECT_EQ(value("SELECT Free_films FROM klient WHERE Kodkl = 1").toInt(), 5 + 1);
    EXPECT_EQ(value("SELECT AUTO FROM genauto").toInt(), 3);

    // A prepayment above the receipt's price: the last line carries the rest, and the deposit
    // takes back exactly what no price used.
    Database::exec("UPDATE klient SET Predopl = 50 WHERE Kodkl = 1");
    SaleInput d = sale("A1", 1, 50, 1), e = sale("1/36", 1, 0, 1);
    const QVector<SaleResult> over = RecordSales({d, e}); // 10.00 and 20.00
    EXPECT_EQ(over[0].avans, 10);
    EXPECT_EQ(over[1].avans, 40);
    EXPECT_EQ(over[1].summa, -20);
    EXPECT_EQ(value("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(), 20);
    EXPECT_EQ(value("SELECT COUNT(*) FROM prosklad WHERE Chek = ?", {over[0].ko}).toInt(), 2);
}

// Lines of one card are checked against its stock together, and a receipt that cannot be sold
// whole is not sold at all.
TEST_F(ShopTest, AReceiptIsSoldWholeOrNotAtAll)
{
    const QString before = shopState();
    const QVector<QVector<SaleInput>> refused = {
        {sale("1/36", 1), sale("A1", 2), sale("A1", 2)}, // stock 3 for 4
        {sale("1/36", 1), sale("NONE", 1)},
        {sale("1/36", 1), sale("A1", 0)},
    };
    for (const QVector<SaleInput> &lines : refused) {
        EXPECT_THROW(RecordSales(lines), Error);
        EXPECT_EQ(shopState(), before);
    }
    failWrites("fail_move", "INSERT", "hissklad", "движение отклонено");
    EXPECT_THROW(RecordSales({sale("1/36", 1, 10, 1), sale("G1", 1, 0, 1)}), Error);
    EXPECT_EQ(shopState(), before);
}

TEST_F(ShopTest, GiftForAThousandPrints)
{
    const QString before = shopState();
    SaleInput gift = sale("G1", 1);
    gift.gift = gift.podarok = gift.oplata = true;
    EXPECT_THROW(RecordSale(gift), Error) << "no gift due";
    // Due yesterday is not due today.
    Database::exec("INSERT INTO freeware (Datawork, Kodkl, Kolfoto, Kodpres) "
                   "VALUES ('2026-03-14', 2, 1003, 'no_present')");
    EXPECT_THROW(RecordSale(gift), Error);
    Database::exec("INSERT INTO freeware (Datawork, Kodkl, Kolfoto, Kodpres) "
                   "VALUES ('2026-03-15', 2, 1001, 'no_present')");
    const QString due = shopState();
    EXPECT_NE(due, before);
    RecordSale(gift);
    EXPECT_EQ(value("SELECT Kodpres FROM freeware WHERE Datawork = '2026-03-15'").toString(), "G1");
    EXPECT_EQ(value("SELECT Kodpres FROM freeware WHERE Datawork = '2026-03-14'").toString(),
              "no_present");
    EXPECT_EQ(storedText("SELECT Podarok, Oplata, Dataopl FROM prosklad"), "112026-03-15");
    // Handed over once only.
    const QString given = shopState();
    EXPECT_THROW(RecordSale(gift), Error);
    EXPECT_EQ(shopState(), given);
}

TEST_F(ShopTest, PayingAnOrderLowersTheFreeFilmsOfItsClient)
{
    Clock::set(QDateTime(QDate(2026, 3, 16), QTime(9, 0, 0)));
    addOrder(101, 1, 3); // client with 5 free films
    addOrder(102, 2, 3); // client with 2 free films
    EXPECT_EQ(PayOrder(101), SettlementOutcome::Done);
    EXPECT_EQ(PayOrder(102), SettlementOutcome::Done);
    EXPECT_EQ(value("SELECT Free_films FROM klient WHERE Kodkl = 1").toInt(), 2);
    EXPECT_EQ(value("SELECT Free_films FROM klient WHERE Kodkl = 2").toInt(), 0);
    EXPECT_EQ(storedText("SELECT Data, ' ', Dataopl, ' ', Timeopl, Oplata FROM hisfoto "
                         "WHERE Ko = 101"),
              "2026-03-14 2026-03-16 09:00:001");
    const QString paid = shopState();
    EXPECT_EQ(PayOrder(101), SettlementOutcome::AlreadyPaid);
    EXPECT_EQ(PayOrder(999), SettlementOutcome::NoRow);
    EXPECT_EQ(shopState(), paid);
    EXPECT_EQ(PayOrderMessage(SettlementOutcome::AlreadyPaid),
              "Заказ уже оплачен или не введён!!!");
}

TEST_F(ShopTest, PayingASale)
{
    addSale(201, 1, "A1", 1, 10, false);
    EXPECT_EQ(PaySale(201, "A1"), SettlementOutcome::Done);
    EXPECT_EQ(storedText("SELECT Oplata, Dataopl, Timeopl FROM prosklad"), "12026-03-1510:00:00");
    const QString paid = shopState();
    EXPECT_EQ(PaySale(201, "A1"), SettlementOutcome::AlreadyPaid);
    EXPECT_EQ(PaySale(201, "G1"), SettlementOutcome::NoRow);
    EXPECT_EQ(shopState(), paid);
    EXPECT_EQ(PaySaleMessage(SettlementOutcome::AlreadyPaid), "Заказ уже оплачен!!!");
}

TEST_F(ShopTest, ReturnRestocksAndNumbersItsWaybills)
{
    addSale(301, 1, "A1", 2, 10, true);
    addSale(302, 2, "G1", 1, 100, true);
    Database::exec("UPDATE sklad SET Cena_pro = 12 WHERE Kart = 'A1'");
    const ReturnResult first = ReturnSale(301, "A1");
    ASSERT_EQ(first.outcome, SettlementOutcome::Done);
    EXPECT_EQ(first.nnak, 1) << "the first return waybill";
    // Stock 3 + 2 at the card's own price now; the movement at the sale's price.
    EXPECT_EQ(stock("A1"), 5);
    EXPECT_EQ(value("SELECT Summa FROM sklad WHERE Kart = 'A1'").toDouble(), 60);
    EXPECT_EQ(storedText("SELECT Ko, Kart, Koper, Kol, '/', Cena, Data, Userid, Kfil "
                         "FROM hissklad"),
              "301A152/10.02026-03-1542");
    EXPECT_EQ(storedText("SELECT Back, Databack, Oplata FROM prosklad WHERE Ko = 301"),
              "12026-03-151");
    EXPECT_EQ(storedText("SELECT Ko, Nnak, Tip, Prim, Data FROM naklvozv"),
              "3011RВозврат товара2026-03-15");
    EXPECT_EQ(value("SELECT Sumstr FROM naklvozv").toString(), AmountInWords(20));

    Database::exec("INSERT INTO naklvozv (Ko, Nnak, Tip) VALUES (9, 41, 'R')");
    Database::exec("INSERT INTO naklvozv (Ko, Nnak, Tip) VALUES (8, 7, 'R')");
    EXPECT_EQ(ReturnSale(302, "G1").nnak, 42) << "one above the highest, wherever it is stored";
}

TEST_F(ShopTest, ReturnRefusals)
{
    addSale(401, 1, "A1", 1, 10, false);
    addSale(402, 1, "A1", 1, 10, true, true);
    addSale(403, 1, "GONE", 1, 10, true);
    addSale(404, 1, "A1", 1, 10, true);
    ASSERT_EQ(ReturnSale(404, "A1").outcome, SettlementOutcome::Done);
    const QString before = shopState();
    const struct
    {
        int ko;
        const char *kart;
        SettlementOutcome outcome;
    } cases[] = {{401, "A1", SettlementOutcome::NotPaid},
                 {402, "A1", SettlementOutcome::AlreadyReturned},
                 {404, "A1", SettlementOutcome::AlreadyReturned},
                 {403, "GONE", SettlementOutcome::NoGoodsCard},
                 {999, "A1", SettlementOutcome::NoRow}};
    for (const auto &c : cases) {
        EXPECT_EQ(ReturnSale(c.ko, c.kart).outcome, c.outcome) << c.ko;
        EXPECT_FALSE(ReturnMessage(c.outcome, c.kart).isEmpty());
    }
    EXPECT_EQ(shopState(), before);
    EXPECT_EQ(ReturnMessage(SettlementOutcome::NotPaid), "Заказ не оплачен!!!");
}

// A failing write in the middle of a payment or a return leaves every table as it was.
TEST_F(ShopTest, FailingWriteInPaymentOrReturnLeavesEverything)
{
    addOrder(101, 1, 3);
    addSale(301, 1, "A1", 2, 10, true);
    addSale(302, 1, "A1", 1, 10, false);
    const QString before = shopState();
    failWrites("fail_klient", "UPDATE", "klient", "клиент занят");
    EXPECT_THROW(PayOrder(101), Error);
    EXPECT_EQ(shopState(), before);
    failWrites("fail_sale", "UPDATE OF Timeopl", "prosklad", "продажа занята");
    EXPECT_THROW(PaySale(302, "A1"), Error);
    EXPECT_EQ(shopState(), before);
    failWrites("fail_waybill", "INSERT", "naklvozv", "накладная отклонена");
    EXPECT_THROW(ReturnSale(301, "A1"), Error);
    EXPECT_EQ(shopState(), before);
    stopFailing("fail_waybill", "naklvozv");
    EXPECT_EQ(ReturnSale(301, "A1").outcome, SettlementOutcome::Done) << "a retry goes through";
}

TEST_F(ShopTest, DefectRowAndSpoiltPaper)
{
    // All counts 0: a row of zeros, no stock touched.
    RecordDefect({}, 101);
    EXPECT_EQ(storedText("SELECT Data, B9x13, B10x15, B13x18, B15x20, Bpasp FROM brak"),
              "2026-03-1500000");
    EXPECT_EQ(value("SELECT COUNT(*) FROM hissklad").toInt(), 0);

    const DefectResult r = RecordDefect({1, 2, 0, 0, 3}, 101);
    EXPECT_FALSE(r.paperMissing);
    EXPECT_EQ(stock("0/PASP"), 17);
    EXPECT_EQ(value("SELECT Summa FROM sklad WHERE Kart = '0/PASP'").toDouble(), 17 * 2.5);
    EXPECT_EQ(storedText("SELECT Ko, Kart, Koper, Kol, '/', Cena, Userid, Kfil "
                         "FROM hissklad"),
              "1010/PASP43/2.542");
    // No current order: stored without one, so the stock stays true.
    RecordDefect({0, 0, 0, 0, 1}, QVariant());
    EXPECT_EQ(stock("0/PASP"), 16);
    EXPECT_TRUE(value("SELECT Ko FROM hissklad ORDER BY rowid DESC").isNull());
    EXPECT_EQ(value("SELECT COUNT(*) FROM brak").toInt(), 3);

    // A paper code no card has: the row is stored, the warehouse left alone.
    Database::exec("UPDATE genguide SET Znach = 'NOPAPER' WHERE rowid = 1");
    const QString before = shopState();
    EXPECT_TRUE(RecordDefect({0, 0, 0, 0, 2}, 101).paperMissing);
    EXPECT_EQ(value("SELECT COUNT(*) FROM brak").toInt(), 4);
    EXPECT_EQ(value("SELECT COUNT(*) FROM hissklad").toInt(), 2);
    EXPECT_NE(shopState(), before);

    const QString now = shopState();
    EXPECT_THROW(RecordDefect({0, -1, 0, 0, 0}, 101), Error);
    EXPECT_EQ(shopState(), now);
}

// The demo shop is written as these operations write: after a sale, a payment and a return on
// it, every card's stock is still the sum of its movements and the numbers run on.
class DemoShopTest : public TempDatabase
{
};

TEST_F(DemoShopTest, OperationsContinueTheDemoShop)
{
    DemoSizes sizes;
    sizes.clients = 40;
    sizes.orders = 200;
    sizes.sales = 300;
    sizes.movements = 300;
    fillDemo(sizes);
    SessionState::current().UserId = 1;
    SessionState::current().Kodfil = 1;
    // The counts the store keeps for long tables follow the operations' rows.
    for (const char *table : {"prosklad", "hissklad", "naklvozv", "hisfoto", "klient", "sklad"})
        Database::rowCount(table);
    const int lastKo = Database::scalar("SELECT AUTO FROM genauto").toInt();
    const int lastNnak = Database::scalar("SELECT MAX(Nnak) FROM naklvozv").toInt();

    SaleInput in;
    in.kodkl = 1;
    in.kart = Database::scalar("SELECT Kart FROM sklad WHERE Kol > 0 ORDER BY Kol DESC").toString();
    in.kol = 1;
    in.kbonus = 1;
    EXPECT_EQ(RecordSale(in).ko, lastKo + 1);
    QSqlQuery paid = Database::exec("SELECT p.Ko, p.Kart FROM prosklad p JOIN sklad s ON "
                                    "s.Kart = p.Kart WHERE p.Oplata = TRUE AND p.Back = FALSE "
                                    "ORDER BY p.Ko DESC");
    ASSERT_TRUE(paid.next());
    const ReturnResult back = ReturnSale(paid.value(0).toInt(), paid.value(1).toString());
    EXPECT_EQ(back.outcome, SettlementOutcome::Done);
    EXPECT_EQ(back.nnak, lastNnak + 1);
    const int unpaid =
        Database::scalar("SELECT Ko FROM hisfoto WHERE Oplata = FALSE ORDER BY Ko").toInt();
    if (unpaid)
        EXPECT_EQ(PayOrder(unpaid), SettlementOutcome::Done);

    const QVariant off = Database::scalar(
        "SELECT COUNT(*) FROM sklad s WHERE s.Kol <> (SELECT COALESCE(SUM(CASE WHEN h.Koper IN "
        "(1, 5) THEN h.Kol ELSE -h.Kol END), 0) FROM hissklad h WHERE h.Kart = s.Kart)");
    EXPECT_EQ(off.toInt(), 0) << "cards whose stock is not the sum of their movements";
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient WHERE Free_films < 0").toInt(), 0);
    for (const char *table : {"prosklad", "hissklad", "naklvozv", "hisfoto", "klient", "sklad"})
        EXPECT_EQ(Database::rowCount(table),
                  Database::scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toLongLong())
            << table;
}

} // namespace
