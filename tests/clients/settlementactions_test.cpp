// Payment and goods return from the workspace's grid menus, through the real program.

#include "salescreenfixture.h"

#include "cash/cashsums.h"
#include "clients/tnakladnavozv.h"
#include "core/amountinwords.h"
#include "core/clock.h"
#include "support/failingwrite.h"
#include "support/storedtext.h"
#include "ui/dbgrid.h"
#include "ui/screenlink.h"

#include <QMenu>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class SettlementTest : public SaleScreenTest
{
protected:
    void seed() override
    {
        seedShop();
        addOrder(101, 1, 3);
        addOrder(102, 2, 3);
        addSale(201, 1, "A1", 2, 10, true);   // paid
        addSale(202, 1, "G1", 1, 100, true);  // paid
        addSale(203, 2, "A1", 1, 10, false);  // unpaid
        addSale(204, 2, "GONE", 1, 10, true); // paid, its card deleted since
    }

    // Puts the sale grid on the sale and opens its menu as the operator's right click does.
    void onSale(TfmKlient *w, int ko)
    {
        if (!w->TProd()->locate("Ko", ko))
            throw HarnessError("no such sale");
        Q_EMIT find<QMenu>(w, "PopupProd")->aboutToShow();
    }
    void returnSale(TfmKlient *w, int ko, const QString &details = {})
    {
        onSale(w, ko);
        if (details.isEmpty())
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        else
            expectMessage("Вы уверены?", details, QMessageBox::Question, QMessageBox::Yes);
        expectMessage("Товар возвращён!!!", QMessageBox::NoIcon);
        whenModal("ReportPreview", [](QWidget *preview) { preview->close(); });
        click(find<QAction>(w, "PPVozvrat"));
        expectAllShown();
    }
    QColor saleColor(TfmKlient *w)
    {
        auto *grid = find<DBGrid>(w, "DBGrid3");
        DBGrid::CellStyle style;
        grid->onDrawCell(w->TProd()->viewCurrentRow(), 0, false, style);
        return style.background;
    }
};

// The worked example: stock 3 at 10.00 takes back 2 and is worth 50.00; the sale turns yellow
// and cannot be returned again; two returns in a row are numbered 1 and 2.
TEST_F(SettlementTest, ReturnRestocksShowsTheWaybillAndTurnsTheSaleYellow)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(1, [&](TfmKlient *w) {
        EXPECT_EQ(saleColor(w), QColor(169, 240, 174));
        // The question says what it is about.
        returnSale(w, 201, "Возврат товара: Фотоальбом, 2 шт., 20,00 руб.");
        EXPECT_EQ(w->TProd()->fieldByName("Ko")->asInteger(), 201);
        EXPECT_TRUE(w->TProd()->fieldByName("Back")->asBoolean());
        EXPECT_EQ(saleColor(w), QColor(255, 255, 0));
        Q_EMIT find<QMenu>(w, "PopupProd")->aboutToShow();
        EXPECT_FALSE(find<QAction>(w, "PPVozvrat")->isEnabled());
        returnSale(w, 202);
    });
    EXPECT_EQ(storedText("SELECT Kol, '/', Summa FROM sklad WHERE Kart = 'A1'"), "5/50.0");
    QSqlQuery q = Database::exec("SELECT Ko, Nnak, Sumstr FROM naklvozv ORDER BY Nnak");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 201);
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_EQ(q.value(2).toString(), AmountInWords(20));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toInt(), 2);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM hissklad WHERE Koper = 5").toInt(), 2);
}

// A sale paid partly from the deposit: the refund is what the customer paid for the goods. The
// waybill's total and words say it, the advance goes back to the deposit, and the day's cash
// refund is only what was paid at the desk.
TEST_F(SettlementTest, AReturnGivesTheAdvanceBackToTheDeposit)
{
    const struct
    {
        int ko;
        double summa, avans;
        double refund, depositAfter, cashRefund;
    } cases[] = {
        {205, -40, 100, 60, 30 + 60, 0}, // the advance paid it all
        {206, 25, 35, 60, 30 + 35, 25},  // part advance, part cash
        {207, 60, 0, 60, 30, 60},        // all cash
    };
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ko);
        Database::exec("UPDATE klient SET Predopl = 30 WHERE Kodkl = 1");
        Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Time, Cena, "
                       "Kol, Summa, Podarok, Kbonus, Avans, Dataopl, Back, Realis) VALUES (1, "
                       "'G1', ?, FALSE, TRUE, '2026-03-14', '12:30:00', 60, 1, ?, FALSE, 1, ?, "
                       "'2026-03-14', FALSE, FALSE)",
                       {c.ko, c.summa, c.avans});
        QStringList printed;
        inWorkspace(1, [&](TfmKlient *w) {
            onSale(w, c.ko);
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage("Товар возвращён!!!", QMessageBox::NoIcon);
            whenModal("ReportPreview", [&](QWidget *preview) {
                if (auto *waybill = ScreenLink::find<TNakladnaVozv>("TNakladnaVozv"))
                    for (const auto &t : waybill->render().texts())
                        printed << t.text;
                preview->close();
            });
            click(find<QAction>(w, "PPVozvrat"));
            expectAllShown();
        });
        EXPECT_EQ(storedText("SELECT Sumstr FROM naklvozv WHERE Ko = ?", {c.ko}),
                  AmountInWords(c.refund));
        const int total = int(printed.indexOf("Всего"));
        ASSERT_GE(total, 0) << printed.join('|').toStdString();
        EXPECT_EQ(printed.value(total + 1), QString::number(c.refund));
        EXPECT_EQ(printed.value(total + 3), AmountInWords(c.refund));
        EXPECT_EQ(Database::scalar("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(),
                  c.depositAfter);
        EXPECT_EQ(CashDesk::sums(Clock::today()).vozv, c.cashRefund);
        Database::exec("DELETE FROM prosklad WHERE Ko = ?", {c.ko});
    }
}

TEST_F(SettlementTest, RefusedReturnsChangeNothing)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const QString before = shopState();
    inWorkspace(1, [&](TfmKlient *w) {
        const struct
        {
            int ko;
            const char *message;
        } cases[] = {{203, "Заказ не оплачен!!!"},
                     {204, "Товара с кодом GONE больше нет на складе: возврат невозможен!!!"}};
        for (const auto &c : cases) {
            onSale(w, c.ko);
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage(c.message, QMessageBox::Warning);
            click(find<QAction>(w, "PPVozvrat"));
            expectAllShown();
        }
        // Answered No: nothing at all.
        onSale(w, 201);
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::No);
        click(find<QAction>(w, "PPVozvrat"));
        expectAllShown();
    });
    EXPECT_EQ(shopState(), before);
}

// A sale already returned behind the menu's back (another window, a stale menu) is refused by
// the return itself: no second restock, movement or waybill.
TEST_F(SettlementTest, ASaleIsNeverReturnedTwice)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(1, [&](TfmKlient *w) {
        onSale(w, 201); // the menu is built while the sale is not yet returned
        Database::exec("UPDATE prosklad SET Back = TRUE, Databack = '2026-03-15' WHERE Ko = 201");
        const QString before = shopState();
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        expectMessage("Товар по этой продаже уже возвращён!!!", QMessageBox::Warning);
        click(find<QAction>(w, "PPVozvrat"));
        expectAllShown();
        EXPECT_EQ(shopState(), before);
    });
}

TEST_F(SettlementTest, FailingWriteInTheMiddleOfAReturnLeavesEverything)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const QString before = shopState();
    failWrites("fail_waybill", "INSERT", "naklvozv", "накладная отклонена");
    inWorkspace(1, [&](TfmKlient *w) {
        onSale(w, 201);
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        expectMessage(QRegularExpression("накладная отклонена"), QMessageBox::Critical);
        click(find<QAction>(w, "PPVozvrat")); // no "Товар возвращён!!!", no preview
        expectAllShown();
        EXPECT_FALSE(w->TProd()->fieldByName("Back")->asBoolean());
    });
    EXPECT_EQ(shopState(), before);
}

// The payment of an order writes the order and its client: a failure in the second leaves the
// order unpaid.
TEST_F(SettlementTest, FailingWriteInTheMiddleOfAPaymentLeavesEverything)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const QString before = shopState();
    failWrites("fail_klient", "UPDATE", "klient", "клиент занят");
    inWorkspace(1, [&](TfmKlient *w) {
        ASSERT_TRUE(w->TFoto()->locate("Ko", 101));
        // Each question says what it is about.
        expectMessage("Вы уверены?",
                      "Оплата заказа фото: Иванов Пётр, заказ от 14.03.2026, 40,00 руб.",
                      QMessageBox::Question, QMessageBox::Yes);
        expectMessage(QRegularExpression("клиент занят"), QMessageBox::Critical);
        click(find<QAction>(w, "PFOplata"));
        expectAllShown();
        EXPECT_FALSE(w->TFoto()->fieldByName("Oplata")->asBoolean());
    });
    EXPECT_EQ(shopState(), before);
}

TEST_F(SettlementTest, PayingOrdersAndSales)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    Clock::set(QDateTime(Clock::today(), QTime(15, 20, 0)));
    inWorkspace(1, [&](TfmKlient *w) {
        // The order of 3 films of a client with 5 free films leaves 2.
        ASSERT_TRUE(w->TFoto()->locate("Ko", 101));
        // Each question says what it is about.
        expectMessage("Вы уверены?",
                      "Оплата заказа фото: Иванов Пётр, заказ от 14.03.2026, 40,00 руб.",
                      QMessageBox::Question, QMessageBox::Yes);
        click(find<QAction>(w, "PFOplata"));
        EXPECT_TRUE(w->TFoto()->fieldByName("Oplata")->asBoolean());
        EXPECT_EQ(w->TKlient()->fieldByName("Free_films")->asInteger(), 2);
        const QString paid = shopState();
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        expectMessage("Заказ уже оплачен или не введён!!!", QMessageBox::Warning);
        click(find<QAction>(w, "PFOplata"));
        expectAllShown();
        EXPECT_EQ(shopState(), paid);

        onSale(w, 203);
        ASSERT_TRUE(find<QAction>(w, "PPOplata")->isEnabled());
        expectMessage("Вы уверены?", "Оплата продажи: Фотоальбом, 1 шт., 10,00 руб.",
                      QMessageBox::Question, QMessageBox::Yes);
        click(find<QAction>(w, "PPOplata"));
        EXPECT_TRUE(w->TProd()->fieldByName("Oplata")->asBoolean());
        Q_EMIT find<QMenu>(w, "PopupProd")->aboutToShow();
        EXPECT_FALSE(find<QAction>(w, "PPOplata")->isEnabled());
    });
    EXPECT_EQ(storedText("SELECT Dataopl, ' ', Timeopl FROM hisfoto WHERE Ko = 101"),
              "2026-03-15 15:20:00");
    EXPECT_EQ(storedText("SELECT Oplata, Dataopl FROM prosklad WHERE Ko = 203"), "12026-03-15");
}

// With no current row (a filter that shows nothing) the actions refuse and write nothing.
TEST_F(SettlementTest, NoCurrentRowIsRefused)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const QString before = shopState();
    inWorkspace(1, [&](TfmKlient *w) {
        for (Table *t : {static_cast<Table *>(w->TFoto()), w->TProd()}) {
            t->setFilter("Kodkl=999");
            t->setFiltered(true);
        }
        const struct
        {
            const char *item, *message;
        } cases[] = {{"PFOplata", "Заказ уже оплачен или не введён!!!"},
                     {"PPOplata", "Заказ уже оплачен!!!"},
                     {"PPVozvrat", "Заказ не оплачен!!!"}};
        Q_EMIT find<QMenu>(w, "PopupProd")->aboutToShow();
        for (const auto &c : cases) {
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage(c.message, QMessageBox::Warning);
            click(find<QAction>(w, c.item));
            expectAllShown();
        }
        for (Table *t : {static_cast<Table *>(w->TFoto()), w->TProd()})
            t->setFiltered(false);
    });
    EXPECT_EQ(shopState(), before);
}

} // namespace
