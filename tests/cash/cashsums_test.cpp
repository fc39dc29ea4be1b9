#include "cash/cashfixture.h"

#include "cash/cashsums.h"
#include "clients/photoorder.h"
#include "clients/sale.h"
#include "clients/settlement.h"
#include "core/engine/dataset.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "support/tempdatabase.h"

#include <functional>

using namespace kadrix;
using namespace kadrix::test;

namespace {

const QDate Today(2026, 3, 15);
const QDate Yesterday = Today.addDays(-1);

struct Case
{
    const char *name;
    std::function<void()> rows;
    QDate day;
    CashSums expected; // F, P, R, FA, PA, V, B
    double gross;
    double cash;
};

class CashSumsTest : public TempDatabase
{
protected:
    void TearDown() override
    {
        SessionState::clear();
        TempDatabase::TearDown();
    }
};

void expectSums(const CashSums &got, const Case &c)
{
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(got.foto, c.expected.foto);
    EXPECT_DOUBLE_EQ(got.prod, c.expected.prod);
    EXPECT_DOUBLE_EQ(got.rasx, c.expected.rasx);
    EXPECT_DOUBLE_EQ(got.fotoAvans, c.expected.fotoAvans);
    EXPECT_DOUBLE_EQ(got.prodAvans, c.expected.prodAvans);
    EXPECT_DOUBLE_EQ(got.vozv, c.expected.vozv);
    EXPECT_DOUBLE_EQ(got.back, c.expected.back);
    EXPECT_DOUBLE_EQ(got.gross(), c.gross);
    EXPECT_DOUBLE_EQ(got.cash(), c.cash);
}

} // namespace

// Each case on a database of its own rows: where a row's money lands, and which rows never
// count as cash.
TEST_F(CashSumsTest, SumsAndResultsOfADay)
{
    const Case cases[] = {
        {"an order paid in cash, a prepayment taken, an expense: gross 170, cash 140",
         [] {
             addOrder(Order().cena(120).on(Today).paidOn(Today));
             addOrder(Order().cena(200).avans(50).on(Today)); // still unpaid
             addExpense(Today, 30);
         },
         Today,
         {120, 0, 30, 50, 0, 0, 0},
         170,
         140},
        {"a sale paid and returned the same day leaves gross and cash at 0",
         [] { addSale(Sale().summa(80).on(Today).paidOn(Today).returnedOn(Today)); },
         Today,
         {0, 80, 0, 0, 0, 80, 80},
         0,
         0},
        {"a sale paid yesterday and returned today: today's cash 80 lower, gross unchanged",
         [] { addSale(Sale().summa(80).on(Yesterday).paidOn(Yesterday).returnedOn(Today)); },
         Today,
         {0, 0, 0, 0, 0, 80, 0},
         0,
         -80},
        {"... and yesterday keeps the sale in full",
         [] { addSale(Sale().summa(80).on(Yesterday).paidOn(Yesterday).returnedOn(Today)); },
         Yesterday,
         {0, 80, 0, 0, 0, 0, 0},
         80,
         80},
        {"cashless, commission and free orders and sales paid today change nothing",
         [] {
             addOrder(Order().cena(100).avans(10).on(Today).paidOn(Today).cashless());
             addOrder(Order().cena(100).avans(10).on(Today).paidOn(Today).commission());
             addOrder(Order().cena(100).avans(10).on(Today).paidOn(Today).free());
             addSale(
                 Sale().summa(60).avans(5).on(Today).paidOn(Today).returnedOn(Today).cashless());
             addSale(
                 Sale().summa(60).avans(5).on(Today).paidOn(Today).returnedOn(Today).commission());
             addSale(Sale().summa(60).avans(5).on(Today).paidOn(Today).returnedOn(Today).gift());
         },
         Today,
         {0, 0, 0, 0, 0, 0, 0},
         0,
         0},
        {"an order entered yesterday with a prepayment and paid today: its rest today",
         [] { addOrder(Order().cena(70).avans(30).on(Yesterday).paidOn(Today)); },
         Today,
         {70, 0, 0, 0, 0, 0, 0},
         70,
         70},
        {"... its prepayment yesterday",
         [] { addOrder(Order().cena(70).avans(30).on(Yesterday).paidOn(Today)); },
         Yesterday,
         {0, 0, 0, 30, 0, 0, 0},
         30,
         30},
        {"unpaid rows count only their prepayment; another day's expense does not count",
         [] {
             addOrder(Order().cena(90).on(Today));
             addSale(Sale().summa(45.5).avans(4.5).on(Today));
             addExpense(Yesterday, 12);
         },
         Today,
         {0, 0, 0, 0, 4.5, 0, 0},
         4.5,
         4.5},
        {"every kind at once adds up in the given order",
         [] {
             addOrder(Order().cena(120.1).avans(10).on(Today).paidOn(Today));
             addSale(Sale().summa(30.25).avans(2).on(Today).paidOn(Today));
             addSale(Sale().summa(15).on(Today).paidOn(Today).returnedOn(Today));
             addSale(Sale().summa(7).on(Yesterday).paidOn(Yesterday).returnedOn(Today));
             addExpense(Today, 20);
             addExpense(Today, 5.5);
         },
         Today,
         {120.1, 45.25, 25.5, 10, 2, 22, 15},
         120.1 + 45.25 + 10 + 2 - 15,
         120.1 + 45.25 + 10 + 2 - 25.5 - 22},
        {"sales paid partly from the deposit and returned: only the part paid at the desk is "
         "paid out (the advance went back to the deposit)",
         [] {
             addSale(
                 Sale().summa(-40).avans(100).on(Yesterday).paidOn(Yesterday).returnedOn(Today));
             addSale(Sale().summa(60).avans(40).on(Yesterday).paidOn(Yesterday).returnedOn(Today));
         },
         Today,
         {0, 0, 0, 0, 0, 60, 0},
         0,
         -60},
        {"a day without any movement", [] {}, Today, {}, 0, 0},
    };
    for (const Case &c : cases) {
        for (const char *table : {"hisfoto", "prosklad", "rasxkass"})
            Database::exec(QString("DELETE FROM %1").arg(table));
        c.rows();
        expectSums(CashDesk::sums(c.day), c);
    }
}

// Amounts stored by an older program were not rounded: each counts in whole kopecks as it
// would be stored now, and the sums carry no binary noise (ten times 0.1 is 1, not
// 0.9999999999999999), so the screen's shortest form has none to show.
TEST_F(CashSumsTest, SumsAreWholeKopecksAlsoOfUnroundedRows)
{
    for (int i = 0; i < 10; ++i)
        addSale(Sale().summa(0.1).on(Today).paidOn(Today));
    addOrder(Order().cena(369.575).on(Today).paidOn(Today)); // a price less 5 %, unrounded
    addOrder(Order().cena(99105.2299999999).on(Today).paidOn(Today));
    const CashSums s = CashDesk::sums(Today);
    EXPECT_EQ(s.prod, 1.0);
    EXPECT_EQ(s.foto, 99474.81);
    EXPECT_EQ(s.cash(), 99475.81);
    EXPECT_EQ(CashDesk::resultText(s.cash()), "99475,81");
    EXPECT_EQ(CashDesk::resultText(s.foto), "99474,81");
    EXPECT_EQ(moneyText(369.575), "369,58") << "a fixed-point display rounds as the store does";
}

TEST_F(CashSumsTest, ResultsAreShownInTheShortestGeneralForm)
{
    const struct
    {
        double value;
        const char *text;
    } cases[] = {{170, "170"}, {140.5, "140,5"},           {0, "0"},           {-0.0, "0"},
                 {-80, "-80"}, {1234567.89, "1234567,89"}, {0.1 + 0.2, "0,3"}, {12.05, "12,05"}};
    for (const auto &c : cases)
        EXPECT_EQ(CashDesk::resultText(c.value), c.text) << c.value;
    EXPECT_EQ(CashDesk::initialResultText(), "0,00");
    Settings::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(CashDesk::resultText(140.5), "140.5");
    EXPECT_EQ(CashDesk::initialResultText(), "0.00");
}

// The query texts are the ones the cash screen names: a typo there would silently count the
// wrong rows, so each is run on its own against a row that only it may count.
TEST_F(CashSumsTest, EachQueryCountsOnlyItsOwnRows)
{
    addOrder(Order().cena(1).avans(2).on(Today).paidOn(Today));
    addSale(Sale().summa(4).avans(8).on(Today).paidOn(Today).returnedOn(Today));
    addSale(Sale().summa(16).on(Yesterday).paidOn(Yesterday).returnedOn(Today));
    addExpense(Today, 32);
    const double expected[CashQueryCount] = {1, 4, 32, 2, 8, 20, 4};
    for (int i = 0; i < CashQueryCount; ++i) {
        const CashQueryDef &def = CashDesk::queries()[size_t(i)];
        Query q;
        CashDesk::prepare(q, def.which);
        ASSERT_EQ(q.paramCount(), 1) << def.name.toStdString();
        EXPECT_EQ(q.paramName(0), def.param);
        CashDesk::run(q, def.which, Today);
        EXPECT_EQ(q.fieldByName(def.column)->type(), FieldType::Number);
        EXPECT_DOUBLE_EQ(q.fieldByName(def.column)->asFloat(), expected[i])
            << def.name.toStdString();
        // An empty day leaves the sum Null, still a number field.
        CashDesk::run(q, def.which, Today.addDays(10));
        EXPECT_TRUE(q.fieldByName(def.column)->isNull());
        EXPECT_EQ(q.fieldByName(def.column)->type(), FieldType::Number);
    }
}

// The cash desk counts what the order, sale and settlement operations store, on the days they
// store it: an order's prepayment on its own day and its rest on the payment day, a sale paid
// at once on the sale day, a later payment and a refund on the day they happen.
TEST_F(CashSumsTest, CountsWhatTheOperationsStore)
{
    SessionState::current().UserId = 1;
    SessionState::current().Kodfil = 1;
    Database::exec("INSERT INTO klient (Kodkl, Klname, Kolfilm, Kolkadr, Free_films, kltype) "
                   "VALUES (1, 'Иванов', 0, 0, 0, 'S')");
    Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                   "VALUES ('A1', 'Рамка', 'шт', 10, 5, 10, 100)");

    Clock::set(QDateTime(Yesterday, QTime(11, 0)));
    NewPhotoOrder order;
    order.kodkl = 1;
    order.kolfilm = 1;
    order.data = Yesterday;
    order.time = QTime(11, 0);
    order.avans = 30;
    order.cena = 70;
    const int orderKo = SavePhotoOrder(order);
    SaleInput sale;
    sale.kodkl = 1;
    sale.kart = "A1";
    sale.kol = 2;
    sale.avans = 5;
    sale.oplata = true; // paid at once: 2 × 10 less 5
    const int paidKo = RecordSale(sale).ko;
    sale.kol = 1;
    sale.avans = 0;
    sale.oplata = false;
    const int laterKo = RecordSale(sale).ko;

    Clock::set(QDateTime(Today, QTime(12, 0)));
    ASSERT_EQ(PayOrder(orderKo), SettlementOutcome::Done);
    ASSERT_EQ(PaySale(laterKo, "A1"), SettlementOutcome::Done);
    ASSERT_EQ(ReturnSale(paidKo, "A1").outcome, SettlementOutcome::Done);

    expectSums(
        CashDesk::sums(Yesterday),
        {"the day of the order and the sales", {}, Yesterday, {0, 15, 0, 30, 5, 0, 0}, 50, 50});
    expectSums(
        CashDesk::sums(Today),
        {"the day of the payments and the return", {}, Today, {70, 10, 0, 0, 0, 15, 0}, 80, 65});
}
