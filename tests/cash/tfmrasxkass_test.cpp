#include "cash/cashscreenfixture.h"

#include "cash/tfmrasxk.h"
#include "cash/tfmrasxkass.h"
#include "core/engine/dataset.h"
#include "support/screencontrols.h"
#include "ui/dbnavigator.h"
#include "ui/operatorkeys.h"
#include "ui/rxdbgrid.h"

#include <QMessageBox>
#include <QToolButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

const QDate Today(2026, 3, 15);

class RasxKassTest : public CashScreenTest
{
protected:
    // 400 taken for an order today: the cash before any expense.
    void seedDay() override
    {
        addOrder(Order().cena(400).on(Today).paidOn(Today));
        Database::exec("UPDATE users SET Fio = ? WHERE UserId = 1", {FullName});
    }
    static inline const QString FullName = "Константинопольская Александра"; // 30 characters

    // "Касса" -> "Расход кассы"; the handler types and leaves the screen by a button.
    void enterExpense(const std::function<void(TfmRasxKass *)> &handler)
    {
        inWorkspace([&](QWidget *ws) {
            whenModal("TfmRasxKass",
                      [handler](QWidget *w) { handler(qobject_cast<TfmRasxKass *>(w)); });
            click(find<QAction>(ws, "NRasxKass"));
        });
        expectAllShown();
    }
    static int expenses() { return Database::scalar("SELECT COUNT(*) FROM rasxkass").toInt(); }
};

} // namespace

TEST_F(RasxKassTest, AnEnteredExpenseIsDatedTodayWithTheUsersNameAndLeavesTheCash)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    EXPECT_EQ(todaysCash().cash, "400");
    enterExpense([&](TfmRasxKass *w) {
        EXPECT_EQ(w->windowTitle(), "Расход кассы");
        EXPECT_EQ(w->Table1->state(), Dataset::State::Insert);
        type(w->DBEdit1, "250");
        type(w->DBEdit2, "Оплата за воду");
        click(w->Button1);
    });
    EXPECT_FALSE(findScreen<TfmRasxKass>("TfmRasxKass")->Table1->isOpen());
    QSqlQuery row = Database::exec("SELECT Data, Summa, Comment, \"user\" FROM rasxkass");
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), "2026-03-15");
    EXPECT_DOUBLE_EQ(row.value(1).toDouble(), 250);
    EXPECT_EQ(row.value(2).toString(), "Оплата за воду");
    // The full name is cut to the 20 characters the field holds.
    EXPECT_EQ(row.value(3).toString(), FullName.left(20));
    EXPECT_FALSE(row.next());

    const ShownCash cash = todaysCash();
    EXPECT_EQ(cash.rasx, "250");
    EXPECT_EQ(cash.gross, "400"); // expenses are not takings
    EXPECT_EQ(cash.cash, "150");
}

// Nothing is stored by leaving the screen without "Записать", whichever way.
TEST_F(RasxKassTest, CancelAndClosingStoreNothing)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const std::function<void(TfmRasxKass *)> ways[] = {
        [&](TfmRasxKass *w) { click(w->Button2); },
        [&](TfmRasxKass *w) { w->close(); },
        [&](TfmRasxKass *w) {
            pressKey(w->DBEdit2, Qt::Key_Escape); // puts back what the edit held
            pressKey(w->DBEdit2, Qt::Key_Escape); // leaves the window
        },
    };
    for (const auto &leave : ways) {
        enterExpense([&](TfmRasxKass *w) {
            type(w->DBEdit1, "99");
            type(w->DBEdit2, "не записывать");
            leave(w);
        });
        EXPECT_EQ(expenses(), 0);
        EXPECT_FALSE(findScreen<TfmRasxKass>("TfmRasxKass")->Table1->isOpen());
    }
    EXPECT_EQ(todaysCash().cash, "400");
}

// An expense without an amount is no expense: refused with a message, the row kept for the
// amount.
TEST_F(RasxKassTest, AnExpenseWithoutAnAmountIsRefused)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    enterExpense([&](TfmRasxKass *w) {
        for (const char *amount : {"", "0", "-50"}) {
            SCOPED_TRACE(amount);
            type(w->DBEdit1, amount);
            type(w->DBEdit2, "Вода");
            expectMessage("Введите сумму расхода: она должна быть больше нуля.",
                          QMessageBox::Warning);
            click(w->Button1);
            expectAllShown();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->Table1->state(), Dataset::State::Insert);
        }
        EXPECT_EQ(expenses(), 0);
        type(w->DBEdit1, "120");
        click(w->Button1);
    });
    EXPECT_DOUBLE_EQ(Database::scalar("SELECT Summa FROM rasxkass").toDouble(), 120);
    EXPECT_EQ(todaysCash().cash, "280");
}

TEST_F(RasxKassTest, ALetterInTheAmountGetsTheConversionMessageAndStoresNothing)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    enterExpense([&](TfmRasxKass *w) {
        type(w->DBEdit1, "25о");
        expectMessage("Значение '25о' не подходит для поля Summa: нужно число.",
                      QMessageBox::Critical);
        click(w->Button1);
        expectAllShown();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->Table1->state(), Dataset::State::Insert);
        EXPECT_EQ(expenses(), 0);
        // Corrected, it is stored.
        type(w->DBEdit1, "25,5");
        click(w->Button1);
    });
    EXPECT_DOUBLE_EQ(Database::scalar("SELECT Summa FROM rasxkass").toDouble(), 25.5);
    EXPECT_EQ(expenses(), 1);

    enterExpense([&](TfmRasxKass *w) {
        type(w->DBEdit1, "сто");
        expectMessage("Значение 'сто' не подходит для поля Summa: нужно число.",
                      QMessageBox::Critical);
        click(w->Button1);
        expectAllShown();
        click(w->Button2);
    });
    EXPECT_EQ(expenses(), 1);
}

TEST_F(RasxKassTest, TheListShowsEveryExpenseAndADeletedOneNoLongerCounts)
{
    addExpense(Today, 30, "Бумага", "Иванова");
    addExpense(Today, 20, "Вода", "Петров");
    addExpense(Today.addDays(-1), 5, "Вчера", "Петров");
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    EXPECT_EQ(todaysCash().cash, "350");

    whenModal("Tfmrasxk", [&](QWidget *w) {
        auto *list = qobject_cast<Tfmrasxk *>(w);
        EXPECT_EQ(w->windowTitle(), "Расход кассы");
        EXPECT_EQ(list->Label1->text(), "Расход по кассе");
        RxDBGrid *grid = list->RxDBGrid1;
        ASSERT_EQ(grid->rowCount(), 3);
        QStringList titles;
        for (int i = 0; i < grid->columnCount(); ++i)
            titles << grid->column(i)->title();
        EXPECT_EQ(titles, (QStringList{"Data", "Summa", "Comment", "User"}));
        EXPECT_EQ(grid->cellText(0, 0), "15.03.2026");
        EXPECT_EQ(grid->cellText(0, 2), "Бумага");
        expectMessage("Удалить запись?", QMessageBox::Question, QMessageBox::Yes);
        click(list->DBNavigator1->button(DBNavigator::Delete));
        EXPECT_EQ(grid->rowCount(), 2);
        click(list->BitBtn1);
    });
    click(find<QAction>(findScreen("TTopForm"), "N16"));
    expectAllShown();
    EXPECT_FALSE(findScreen<Tfmrasxk>("Tfmrasxk")->Table1->isOpen());

    const ShownCash cash = todaysCash();
    EXPECT_EQ(cash.rasx, "20");
    EXPECT_EQ(cash.cash, "380");
}

// Corrections in the list are stored by OK and dropped by Cancel; rows typed in the list get
// no automatic date or user.
TEST_F(RasxKassTest, TheListCorrectsAndAddsRowsAsTyped)
{
    addExpense(Today, 30, "Бумага", "Иванова");
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const struct
    {
        const char *button;
        double stored;
    } cases[] = {{"BitBtn2", 30}, {"BitBtn1", 45}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        whenModal("Tfmrasxk", [&](QWidget *w) {
            selectCell(qobject_cast<Tfmrasxk *>(w)->RxDBGrid1, 0, "Summa");
            typeKeys(w, "45");
            pressKeyIn(w, Qt::Key_Tab);
            click(find<QPushButton>(w, c.button));
        });
        click(find<QAction>(findScreen("TTopForm"), "N16"));
        expectAllShown();
        EXPECT_DOUBLE_EQ(Database::scalar("SELECT Summa FROM rasxkass").toDouble(), c.stored);
    }

    whenModal("Tfmrasxk", [&](QWidget *w) {
        auto *list = qobject_cast<Tfmrasxk *>(w);
        click(list->DBNavigator1->button(DBNavigator::Insert));
        selectCell(list->RxDBGrid1, list->RxDBGrid1->currentRow(), "Summa");
        typeKeys(w, "7");
        click(list->BitBtn1);
    });
    click(find<QAction>(findScreen("TTopForm"), "N16"));
    expectAllShown();
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM rasxkass WHERE Summa = 7 AND Data IS NULL "
                               "AND \"user\" IS NULL")
                  .toInt(),
              1);
}

// The list is an administrator's: an ordinary user's main window has it disabled.
TEST_F(RasxKassTest, AnOrdinaryUserCannotReachTheList)
{
    addUser(2, "oper", "pw", "U");
    ASSERT_TRUE(signIn("oper", "pw"));
    EXPECT_FALSE(find<QAction>(findScreen("TTopForm"), "N10")->isEnabled());
}

// Other programs drive the screens by these names and captions.
TEST_F(RasxKassTest, ControlsCarryTheirNamesAndCaptions)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QWidget *entry = findScreen("TfmRasxKass");
    EXPECT_EQ(entry->windowTitle(), "Расход кассы");
    expectControls(entry,
                   {{"DBEdit1", "DBEdit", nullptr},
                    {"DBEdit2", "DBEdit", nullptr},
                    {"Button1", "QPushButton", "Записать"},
                    {"Button2", "QPushButton", "Отменить"}},
                   {"Расход из кассы", "Сумма", "Комментарий"});
    QWidget *list = findScreen("Tfmrasxk");
    EXPECT_EQ(list->windowTitle(), "Расход кассы");
    expectControls(list,
                   {{"RxDBGrid1", "RxDBGrid", nullptr},
                    {"DBNavigator1", "DBNavigator", nullptr},
                    {"BitBtn1", "QPushButton", nullptr},
                    {"BitBtn2", "QPushButton", nullptr}},
                   {"Расход по кассе"});
}
