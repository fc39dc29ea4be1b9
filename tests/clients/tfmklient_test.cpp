/*
 * Drives the client workspace screen through its own controls and checks what the operator then
 * sees, the state of its three tables and what reached the database. Tests sign in, then hand
 * inWorkspace a body that works on the open screen and closes it by "Отменить", "OK" or the exit
 * command, so stored values are read afterwards where closing decides them. The client table is
 * the centre: its current row decides whom the client filter, the search and the deletion concern,
 * while the order and sale tables feed the two other grids. Expected counts and codes rest on the
 * seeded three clients, six orders and six sales.
 */
#include "clients/workspacefixture.h"

#include "core/error.h"
#include "core/sessionstate.h"
#include "shell/screens.h"
#include "ui/operatorkeys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

using namespace kadrix;
using namespace kadrix::test;

namespace {

// Expected row backgrounds, compared by exact RGB, so a shade changed in the screen must be
// changed here too. In the order list green marks a paid order, violet an unpaid one with a price
// and pink an unpaid one of 0.00.
const QColor Green(169, 240, 174);
const QColor Pink(243, 169, 181);
const QColor Violet(165, 144, 244);
const QColor Yellow(255, 255, 0);

// Adds two more users to the workspace data, so that one fixture can sign in with type U and with
// type X, which is neither A nor U.
class KlientTest : public WorkspaceTest
{
protected:
    void seed() override
    {
        // The base seed comes first because the clients, orders and sales that the tests count
        // come from it; the users are only added to them.
        WorkspaceTest::seed();
        addUser(2, "oper", "pw", "U");
        addUser(3, "guest", "pw", "X");
    }
};

// Asks the grid's drawing handler for the colour of an unselected cell in column 0 without
// painting anything. The style starts white, so a row the handler leaves alone comes back white
// and cannot pass for one of the four colours.
QColor rowColour(DBGrid *grid, int row)
{
    DBGrid::CellStyle style;
    style.background = Qt::white;
    grid->onDrawCell(row, 0, false, style);
    return style.background;
}

} // namespace

// The first opening, before anything is chosen: all three tables are open, the photo tab is in
// front and neither list is filtered, so both grids show all six rows.
TEST_F(KlientTest, OpensMaximisedWithTheClientsInNameOrder)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        EXPECT_EQ(w->windowTitle(), "Работа с клиентами");
        // The window state is a set of flags, so the maximised bit is tested by itself instead of
        // comparing the whole value.
        EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(w->TKlient()->isOpen() && w->TFoto()->isOpen() && w->TProd()->isOpen());
        EXPECT_EQ(current(w->TKlient(), "Klname"), "Иванов Пётр");
        auto *tabs = find<QTabWidget>(w, "PageControl1");
        EXPECT_EQ(tabs->tabText(0), "Фото");
        EXPECT_EQ(tabs->tabText(1), "Товары");
        EXPECT_EQ(tabs->tabText(2), "Услуги");
        EXPECT_EQ(tabs->currentIndex(), 0);
        auto *cb = find<QComboBox>(w, "CBFilter");
        // Index -1 means that no filter has been chosen yet, which is why the placeholder is what
        // the operator reads. Ticking the client filter from this state is a case of its own,
        // tested below.
        EXPECT_EQ(cb->currentIndex(), -1);
        EXPECT_EQ(cb->placeholderText(), "Фильтр");

        // Every order and sale of every client, with its client's name and money as ###0.00.
        auto *photos = find<DBGrid>(w, "DBGrid2");
        auto *sales = find<DBGrid>(w, "DBGrid3");
        EXPECT_EQ(photos->rowCount(), 6);
        EXPECT_EQ(sales->rowCount(), 6);
        EXPECT_EQ(photos->column(0)->title(), "Клиент");
        EXPECT_EQ(photos->cellText(2, 0), "Петрова Анна");
        EXPECT_EQ(photos->cellText(0, 1), "Стандартный"); // tariff name
        EXPECT_EQ(photos->cellText(0, 4), "50,00");
        EXPECT_EQ(photos->column(8)->title(), "F15x20");
        // A true flag is drawn as "+" and a false one as an empty cell: the first order is paid,
        // the second is not.
        EXPECT_EQ(photos->cellText(0, 14), "+"); // Oplata
        EXPECT_EQ(photos->cellText(1, 14), "");
        EXPECT_EQ(sales->cellText(1, 1), "Фотоальбом");
        EXPECT_EQ(sales->cellText(1, 4), "20,00");
        EXPECT_EQ(sales->cellText(1, 8), "Без скидки");
        EXPECT_EQ(sales->column(14)->title(), "Дата возв.");
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_TRUE(Screens::exists("TfmKlient"));
}

// One user and what the screen should allow: deleting clients, editing the first three grid
// columns, and the text of the warning label, where an empty string means no warning.
struct RightsCase
{
    const char *user;
    bool deleteEnabled;
    bool namesEditable;
    const char *warning;
};

class KlientRightsTest : public KlientTest, public ::testing::WithParamInterface<RightsCase>
{
};

// Names, film and print counts are the administrator's; telephone, prepayment and type
// anyone's; the code nobody's, since orders and sales name the client by it. A user type other
// than A or U leaves the screen as it was built.
TEST_P(KlientRightsTest, RightsFollowTheUserType)
{
    // Only the administrator has a password of its own; the other two users were seeded with "pw".
    const RightsCase c = GetParam();
    ASSERT_TRUE(signIn(c.user, c.user == AdminName ? AdminPassword : QString("pw")));
    inWorkspace([&](TfmKlient *w) {
        EXPECT_EQ(find<QPushButton>(w, "Button4")->isEnabled(), c.deleteEnabled);
        EXPECT_EQ(find<QLabel>(w, "Label2")->text(), QString::fromUtf8(c.warning));
        click(find<QCheckBox>(w, "CBAvans")); // shows "Предоплата"
        auto *grid = find<DBGrid>(w, "DBGrid1");
        // Columns 0 to 2 follow the user type, and from column 3 on everything but Kodkl is
        // editable. For "oper" that gives no for 0, 1 and 2, yes for telephone (3) and prepayment
        // (4), no for the code (5) and yes for 6.
        for (int col = 0; col < grid->columnCount(); ++col)
            EXPECT_EQ(grid->canEditColumn(col),
                      grid->column(col)->fieldName() != "Kodkl" && (col >= 3 || c.namesEditable))
                << grid->column(col)->title().toStdString();
        // Ticks outlast the closing of the screen, as the test of kept state shows, so the box is
        // put back as it was found.
        click(find<QCheckBox>(w, "CBAvans"));
        click(find<QPushButton>(w, "BBCanc"));
    });
}

// "guest" is the telling case: the delete button stays enabled as it was built, yet the names are
// not editable and no warning appears. A type the screen does not know is therefore neither an
// administrator nor an ordinary user.
INSTANTIATE_TEST_SUITE_P(
    Users, KlientRightsTest,
    ::testing::Values(RightsCase{"admin", true, true,
                                 "Внимание! База доступна для редактирования!"},
                      RightsCase{"oper", false, false, ""}, RightsCase{"guest", true, false, ""}));

// The prepayment is not one of the lists' "###0.00" fields: it reads as money.
TEST_F(KlientTest, PrepaymentColumnFollowsItsTick)
{
    // Written before the screen opens, so the table reads it on opening. Client 1 is first by
    // name, hence row 0 below, and 12.5 has to appear with two decimals and a comma as "12,50".
    Database::exec("UPDATE klient SET Predopl = 12.5 WHERE Kodkl = 1");
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *grid = find<DBGrid>(w, "DBGrid1");
        DBGridColumn *predopl = grid->columnByField("Predopl");
        EXPECT_EQ(predopl->title(), "Предоплата");
        EXPECT_FALSE(predopl->visible());
        click(find<QCheckBox>(w, "CBAvans"));
        EXPECT_TRUE(predopl->visible());
        EXPECT_EQ(grid->cellText(0, 4), "12,50");
        click(find<QCheckBox>(w, "CBAvans"));
        EXPECT_FALSE(predopl->visible());
        click(find<QPushButton>(w, "BBCanc"));
    });
}

TEST_F(KlientTest, ClientFilterWithTheListUntouchedChoosesAll)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        // Nothing is chosen in the list at this point, so the tick itself has to pick "Все" and
        // then filter both tables by the current client, number 1. Two of the six orders and two
        // of the six sales remain.
        click(find<QCheckBox>(w, "CheckBox1"));
        EXPECT_EQ(find<QComboBox>(w, "CBFilter")->currentText(), "Все");
        EXPECT_EQ(find<QLabel>(w, "Label7")->text(), "Иванов Пётр");
        for (Table *t : {w->TFoto(), w->TProd()}) {
            EXPECT_EQ(t->filter(), "kodkl=1");
            EXPECT_TRUE(t->filtered());
        }
        EXPECT_EQ(find<DBGrid>(w, "DBGrid2")->rowCount(), 2);
        EXPECT_EQ(find<DBGrid>(w, "DBGrid3")->rowCount(), 2);

        // The filter keeps the client it was applied for until it is applied again.
        w->TKlient()->locate("Kodkl", 2);
        EXPECT_EQ(w->TProd()->filter(), "kodkl=1");
        click(find<QCheckBox>(w, "CheckBox1"));
        EXPECT_EQ(find<QLabel>(w, "Label7")->text(), "");
        EXPECT_FALSE(w->TProd()->filtered());
        EXPECT_EQ(find<DBGrid>(w, "DBGrid3")->rowCount(), 6);
        // A new tick takes the client that is current now, so both the filter and the label pass
        // from client 1 to client 2.
        click(find<QCheckBox>(w, "CheckBox1"));
        EXPECT_EQ(w->TFoto()->filter(), "kodkl=2");
        EXPECT_EQ(find<QLabel>(w, "Label7")->text(), "Петрова Анна");
        click(find<QPushButton>(w, "BBCanc"));
    });
}

// Each item's expressions with the client filter ticked (client 1), and what the unfiltered
// choice leaves in both lists of the six orders and six sales.
TEST_F(KlientTest, FilterItemsSetBothTables)
{
    // A null photos expression and -1 photo rows mark the item that does not touch the order list.
    // The row counts can be checked against each other: 4 paid and 2 unpaid sales make six, as do
    // 3 paid and 3 unpaid orders, and the three unpaid kinds add up to 1 + 1 + 0 sales and 2 + 0 +
    // 1 orders.
    const struct
    {
        const char *caption, *sales, *photos;
        int saleRows, photoRows;
    } items[] = {
        {"Все", "kodkl=1", "kodkl=1", 6, 6},
        {"Оплаченные", "oplata=True", "oplata=True", 4, 3},
        {"Неоплаченные клиенты", "oplata=False and beznal=False and realis=False",
         "oplata=False and beznal=False and realis=False", 1, 2},
        {"Неоплаченные счета", "oplata=False and beznal=True", "oplata=False and beznal=True", 1,
         0},
        {"Неоплаченные на реализацию", "oplata=False and realis=True",
         "oplata=False and realis=True", 0, 1},
        {"Подарки", "Podarok=True", "Free=True", 1, 1},
        {"Возврат", "Back=True", nullptr, 1, -1},
        {"Оплаченные счета", "oplata=True and beznal=True", "oplata=True and beznal=True", 0, 1},
        {"Оплаченные на реализацию", "oplata=True and realis=True", "oplata=True and realis=True",
         1, 0},
        {"Неоплаченные", "oplata=False", "oplata=False", 2, 3},
    };
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *cb = find<QComboBox>(w, "CBFilter");
        auto *box = find<QCheckBox>(w, "CheckBox1");
        auto *photos = find<DBGrid>(w, "DBGrid2");
        auto *sales = find<DBGrid>(w, "DBGrid3");
        ASSERT_EQ(cb->count(), 10);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(items[i].caption);
            EXPECT_EQ(cb->itemText(i), QString::fromUtf8(items[i].caption));

            // Client filter ticked: base expression and " and kodkl=1" (item 0: the client alone).
            click(box);
            ASSERT_TRUE(box->isChecked());
            choose(cb, i);
            const QString clause = i == 0 ? QString() : QString(" and kodkl=1");
            EXPECT_EQ(w->TProd()->filter(), QString::fromUtf8(items[i].sales) + clause);
            EXPECT_TRUE(w->TProd()->filtered());
            if (items[i].photos) {
                EXPECT_EQ(w->TFoto()->filter(), QString::fromUtf8(items[i].photos) + clause);
                EXPECT_TRUE(w->TFoto()->filtered());
            }

            // Unticked: the base expression alone, over every client.
            click(box);
            ASSERT_FALSE(box->isChecked());
            EXPECT_EQ(cb->currentIndex(), i);
            // The photo filter is switched off by hand so that the next choice has to switch it on
            // again. The item is already the current one, so this also shows that choosing the
            // same item twice still applies it: for "Оплаченные" the orders must go from six back
            // to three.
            w->TFoto()->setFiltered(false);
            choose(cb, i);
            EXPECT_EQ(sales->rowCount(), items[i].saleRows);
            if (items[i].photoRows >= 0)
                EXPECT_EQ(photos->rowCount(), items[i].photoRows);
            // "Все" without a client leaves no condition at all, so the filters are expected to be
            // off and the old expression text does not matter. The other items are expected to
            // leave their bare expression, without the client clause.
            if (i == 0) {
                EXPECT_FALSE(w->TProd()->filtered());
                EXPECT_FALSE(w->TFoto()->filtered());
            } else {
                EXPECT_EQ(w->TProd()->filter(), QString::fromUtf8(items[i].sales));
            }
        }
        click(find<QPushButton>(w, "BBCanc"));
    });
}

// Choosing "Возврат" after "Оплаченные" leaves the two lists under different filters: the sales
// shrink to the one return, while the orders still show the three paid ones.
TEST_F(KlientTest, ReturnFilterLeavesThePhotoFilterAlone)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *cb = find<QComboBox>(w, "CBFilter");
        choose(cb, 1); // "Оплаченные"
        choose(cb, 6); // "Возврат"
        EXPECT_EQ(w->TProd()->filter(), "Back=True");
        EXPECT_EQ(w->TFoto()->filter(), "oplata=True");
        EXPECT_TRUE(w->TFoto()->filtered());
        EXPECT_EQ(find<DBGrid>(w, "DBGrid2")->rowCount(), 3);
        EXPECT_EQ(find<DBGrid>(w, "DBGrid3")->rowCount(), 1);
        click(find<QPushButton>(w, "BBCanc"));
    });
}

TEST_F(KlientTest, RowsAreColouredByState)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *photos = find<DBGrid>(w, "DBGrid2");
        auto *sales = find<DBGrid>(w, "DBGrid3");
        // Colours in row order. They agree with the filter counts: three green orders for the
        // three paid ones, pink and violet together for the three unpaid, and two violet sales for
        // the two unpaid sales.
        const QColor photoColours[] = {Green, Pink, Violet, Green, Violet, Green};
        const QColor saleColours[] = {Violet, Yellow, Green, Violet, Green, Green};
        for (int row = 0; row < 6; ++row) {
            EXPECT_EQ(rowColour(photos, row), photoColours[row]) << "order row " << row;
            EXPECT_EQ(rowColour(sales, row), saleColours[row]) << "sale row " << row;
        }

        // The unpaid order of 0.00 turns violet once its prints are priced, then green once
        // paid.
        auto recolour = [&](const char *set) {
            Database::exec(QString("UPDATE hisfoto SET %1 WHERE Ko = 102").arg(set));
            w->TFoto()->refresh();
            return rowColour(photos, 1);
        };
        EXPECT_EQ(recolour("Cena = 25"), Violet);
        EXPECT_EQ(recolour("Oplata = TRUE"), Green);

        // The current cell keeps the grid's own colours and is drawn at 10 points.
        DBGrid::CellStyle style;
        style.background = Qt::white;
        // The third argument marks the current cell. White going in and white coming out shows
        // that the handler set no state colour, although this paid order is green when it is not
        // current.
        photos->onDrawCell(0, 0, true, style);
        EXPECT_EQ(style.background, QColor(Qt::white));
        EXPECT_EQ(style.font.pointSize(), 10);
        click(find<QPushButton>(w, "BBCanc"));
    });
}

TEST_F(KlientTest, GridMenusFollowTheCurrentSale)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *menu = find<QMenu>(w, "PopupProd");
        auto *pay = find<QAction>(w, "PPOplata");
        auto *back = find<QAction>(w, "PPVozvrat");
        // Without their actions the commands are present and disabled (the sale screen
        // installs them; taking them away again disables them).
        w->setAction("PPOplata", {});
        w->setAction("PPVozvrat", {});
        // The menu is never really opened; emitting its signal is enough to make the screen work
        // out again which commands are enabled.
        Q_EMIT menu->aboutToShow();
        EXPECT_FALSE(pay->isEnabled());
        EXPECT_FALSE(back->isEnabled());

        // Empty actions are enough here, because only the enabling is tested. Once a command has
        // an action, the current sale decides.
        w->setAction("PPOplata", [] {});
        w->setAction("PPVozvrat", [] {});
        // Sale 201 can be paid and returned, 202 neither, and 203 only returned, so the two
        // commands are shown to be decided separately.
        const struct
        {
            int ko;
            bool payEnabled, backEnabled;
        } cases[] = {{201, true, true}, {202, false, false}, {203, false, true}};
        for (const auto &c : cases) {
            // The sale has to become current before the signal is sent, since the commands are set
            // for the row that is current at that moment.
            ASSERT_TRUE(w->TProd()->locate("Ko", c.ko));
            Q_EMIT menu->aboutToShow();
            EXPECT_EQ(pay->isEnabled(), c.payEnabled) << c.ko;
            EXPECT_EQ(back->isEnabled(), c.backEnabled) << c.ko;
            EXPECT_TRUE(find<QAction>(w, "PPPrint")->isEnabled()); // the invoice's print
            EXPECT_FALSE(find<QAction>(w, "PPIzmenit")->isEnabled());
        }
        EXPECT_TRUE(find<QAction>(w, "PFPrint")->isEnabled());
        // This command accepts no action: the attempt throws an Error, and the command was
        // disabled for each of the three sales above.
        EXPECT_THROW(w->setAction("PPIzmenit", [] {}), Error);
        click(find<QPushButton>(w, "BBCanc"));
    });
}

// A command is enabled exactly when the screen it opens is part of the program.
TEST_F(KlientTest, CommandsNeedTheirScreens)
{
    // Menu commands and buttons are mixed, and several lead to the same screen; TfmzakFoto, for
    // one, is reached from NZakFoto, PKZakFoto and Button3. A new way into a screen belongs in
    // this table.
    const struct
    {
        const char *control, *screen;
    } commands[] = {
        {"NNewKlient", "TfmNKlient"}, {"NZakFoto", "TfmzakFoto"},   {"NProdaza", "TfmProdaza"},
        {"NShowKass", "TfmShowKass"}, {"NRasxKass", "TfmRasxKass"}, {"NBrak", "TfmBrak"},
        {"PKZakFoto", "TfmzakFoto"},  {"PKProdaza", "TfmProdaza"},  {"PFZapis", "Tfmfoto"},
        {"BitBtn1", "TfmDolg"},       {"Button7", "Tfmtk"},         {"Button3", "TfmzakFoto"},
        {"Button5", "TfmProdaza"},
    };
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        for (const auto &c : commands) {
            // Looked up as a plain QObject because the names belong to both actions and widgets.
            // The two have no common isEnabled, so the cast below finds out which one it is; a
            // cast to the wrong class gives null.
            QObject *control = w->findChild<QObject *>(c.control);
            ASSERT_NE(control, nullptr) << c.control;
            const bool enabled = qobject_cast<QAction *>(control)
                                     ? qobject_cast<QAction *>(control)->isEnabled()
                                     : qobject_cast<QWidget *>(control)->isEnabled();
            // Compared with the screen registry instead of with true, so the test holds whether or
            // not a given screen is registered.
            EXPECT_EQ(enabled, Screens::exists(c.screen)) << c.control;
        }
        // The invoice commands have their actions.
        for (const char *name : {"NAccMake", "NAccPrint", "NAccPay", "PFPrint", "PPPrint"})
            EXPECT_TRUE(find<QAction>(w, name)->isEnabled()) << name;
        EXPECT_TRUE(find<QPushButton>(w, "Button6")->isEnabled());
        click(find<QPushButton>(w, "BBCanc"));
    });
}

// A text that begins with a digit is a telephone number: the list moves to the first client,
// in name order, whose number begins with it.
TEST_F(KlientTest, SearchByTelephoneWhenTheTextStartsWithADigit)
{
    Database::exec("UPDATE klient SET Telephone = '555-12-34' WHERE Kodkl = 7");
    Database::exec("UPDATE klient SET Telephone = '555-98-76' WHERE Kodkl = 2");
    Database::exec("UPDATE klient SET Telephone = '222-00-00' WHERE Kodkl = 1");
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *edit = find<QLineEdit>(w, "Edit1");
        // The cases run in order and each starts from the client the last one found. "555" fits
        // clients 2 and 7 and takes 2, who is first by name; "555-1" fits only 7. "9" occurs
        // inside a number but begins none, so the list stays on client 1. "сид" starts with a
        // letter and is searched as a name.
        const struct
        {
            const char *text;
            int kodkl;
        } cases[] = {{"555", 2}, {"555-1", 7}, {"2", 1}, {"9", 1}, {"сид", 7}};
        for (const auto &c : cases) {
            type(edit, c.text);
            EXPECT_EQ(current(w->TKlient(), "Kodkl"), c.kodkl) << c.text;
        }
        click(find<QPushButton>(w, "BBCanc"));
    });
}

TEST_F(KlientTest, SearchMovesToTheFirstNameWithThePrefix)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *edit = find<QLineEdit>(w, "Edit1");
        type(edit, "си");
        EXPECT_EQ(current(w->TKlient(), "Kodkl"), 7);
        // Mixed case on purpose: the search ignores the case of Cyrillic letters as well.
        type(edit, "пЕт");
        EXPECT_EQ(current(w->TKlient(), "Kodkl"), 2);
        // Letters from the middle of a name, or of no name at all: the list stays.
        for (const char *text : {"доров", "Я"}) {
            edit->selectAll();
            type(edit, text, false);
            EXPECT_EQ(current(w->TKlient(), "Kodkl"), 2) << text;
        }
        // The search never filters.
        EXPECT_EQ(find<DBGrid>(w, "DBGrid1")->rowCount(), 3);
        click(find<QPushButton>(w, "BBCanc"));
    });
}

// A client with orders or sales stays (they would name nobody), and the refusal counts them;
// one without any is deleted after the question.
TEST_F(KlientTest, DeleteRefusesAClientWithOrdersAndAsksForOneWithout)
{
    addClient(9, "Аксёнов Илья"); // first by name, no orders or sales
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        w->TKlient()->locate("Kodkl", 2);
        // The expected message is set before the click, because the message box opens while the
        // click is still being handled.
        expectMessage("Клиента удалить нельзя: у него есть заказы фото (2) и продажи товаров (2).",
                      QMessageBox::Warning);
        click(find<QPushButton>(w, "Button4"));
        // Three seeded clients and the one added above: the refusal has deleted nobody.
        EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient").toInt(), 4);

        w->TKlient()->locate("Kodkl", 9);
        expectMessage("Да шо ты говоришь!", QMessageBox::Question, QMessageBox::No);
        click(find<QPushButton>(w, "Button4"));
        EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient").toInt(), 4);

        expectMessage("Да шо ты говоришь!", QMessageBox::Question, QMessageBox::Yes);
        click(find<QPushButton>(w, "Button4"));
        EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient WHERE Kodkl = 9").toInt(), 0);
        EXPECT_EQ(find<DBGrid>(w, "DBGrid1")->rowCount(), 3);
        // The deleted client stood first by name, so the list is now on the one that followed,
        // client 1.
        EXPECT_EQ(current(w->TKlient(), "Kodkl"), 1);
        click(find<QPushButton>(w, "BBCanc"));
    });
}

// A telephone typed in the client grid: "OK" stores it, "Отменить" and "Вы&ход" drop it.
TEST_F(KlientTest, OkPostsTheGridEditCancelAndExitDropIt)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const struct
    {
        const char *close;
        const char *stored;
    } cases[] = {{"BBCanc", ""}, {"NExit", ""}, {"Button2", "555"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.close);
        // Each way of closing starts from an empty telephone, so the value read at the end can
        // only come from that pass.
        Database::exec("UPDATE klient SET Telephone = '' WHERE Kodkl = 1");
        inWorkspace([&](TfmKlient *w) {
            auto *grid = find<DBGrid>(w, "DBGrid1");
            w->TKlient()->locate("Kodkl", 1);
            grid->setFocus();
            grid->setSelectedIndex(3); // "Телефон"
            type(grid, "555", false);
            pressKey(grid->editor(), Qt::Key_Return); // writes the cell, steps to "Код"
            // Column 4, the prepayment, is hidden, so Enter goes from 3 straight to 5.
            EXPECT_EQ(grid->selectedIndex(), 5);
            // Leaving the cell only puts the text into the row being edited; nothing is stored
            // until the row is posted, which is what lets the three ways of closing differ.
            EXPECT_TRUE(w->TKlient()->isEditing());
            if (QString(c.close) == "NExit") {
                // Leaving by the menu asks first; "No" drops the row as "Отменить" does.
                expectMessage("Сохранить изменения?", QMessageBox::Question, QMessageBox::No);
                click(find<QAction>(w, "NExit"));
            } else
                click(find<QPushButton>(w, c.close));
        });
        EXPECT_EQ(Database::scalar("SELECT Telephone FROM klient WHERE Kodkl = 1").toString(),
                  c.stored);
        // The screen object outlives its closing and can still be found, but its tables must be
        // closed, whichever way was used.
        EXPECT_FALSE(findScreen<TfmKlient>("TfmKlient")->TKlient()->isOpen());
    }
}

// A value refused on posting (a negative count): "OK" shows why and the screen stays with the
// row in edit; "Отменить" then drops it. Counts are never stored below zero.
TEST_F(KlientTest, OkWithARefusedEditKeepsTheScreenAndTheRow)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    // Each field has its own message, which names the count and repeats the refused value.
    const struct
    {
        const char *field, *message;
    } cases[] = {{"Kolfilm", "Количество плёнок не может быть отрицательным: -1."},
                 {"Kolkadr", "Количество кадров не может быть отрицательным: -1."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        inWorkspace([&](TfmKlient *w) {
            auto *grid = find<DBGrid>(w, "DBGrid1");
            w->TKlient()->locate("Kodkl", 1);
            grid->setFocus();
            grid->setSelectedIndex(columnOf(grid, c.field));
            type(grid, "-1", false);
            // Enter accepts the -1 into the row without complaint; the refusal comes only when
            // "OK" tries to post it.
            pressKey(grid->editor(), Qt::Key_Return);
            expectMessage(c.message, QMessageBox::Critical);
            click(find<QPushButton>(w, "Button2"));
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(w->TKlient()->isEditing());
            // With the bad value still in the row "OK" cannot close the screen, so the edit has to
            // be dropped for the body to end. The seeded 3 films and 40 prints are then still in
            // the database.
            click(find<QPushButton>(w, "BBCanc"));
        });
        EXPECT_EQ(
            Database::scalar(QString("SELECT %1 FROM klient WHERE Kodkl = 1").arg(c.field)).toInt(),
            QString(c.field) == "Kolfilm" ? 3 : 40);
    }
}

TEST_F(KlientTest, EnterStepsThroughGridColumnsAndMovesFocusElsewhere)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *grid = find<DBGrid>(w, "DBGrid1");
        grid->setFocus();
        grid->setSelectedIndex(0);
        // "Предоплата" is hidden: from "Телефон" Enter goes on to "Код"; from the last column
        // back to the first.
        const int expected[] = {1, 2, 3, 5, 6, 0};
        for (int col : expected) {
            pressKey(grid, Qt::Key_Return);
            EXPECT_EQ(grid->selectedIndex(), col);
        }
        // Stepping with Enter alone must not open the cell editor; typing does that.
        EXPECT_FALSE(grid->isEditorOpen());

        auto *edit = find<QLineEdit>(w, "Edit1");
        edit->setFocus();
        // Outside the grid Enter moves the focus on, and it must not press a button that closes
        // the window.
        pressKey(edit, Qt::Key_Return);
        EXPECT_NE(QApplication::focusWidget(), edit);
        EXPECT_TRUE(w->isVisible());
        click(find<QPushButton>(w, "BBCanc"));
    });
}

// What the operator set is there again at the next opening: search text, ticks, filter
// choice, the lists' filters and the current client, order and sale.
TEST_F(KlientTest, KeepsItsStateBetweenOpenings)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        // The order of steps matters: the search makes client 2 current, the tick then filters by
        // that client, and next() moves within her two orders to the second, number 104.
        type(find<QLineEdit>(w, "Edit1"), "пет");
        click(find<QCheckBox>(w, "CheckBox1"));
        click(find<QCheckBox>(w, "CBAvans"));
        w->TFoto()->next();
        EXPECT_EQ(current(w->TFoto(), "Ko"), 104);
        click(find<QPushButton>(w, "Button2"));
    });
    // The tables were closed in between, so the filters and the three current rows have to be set
    // again on freshly opened tables, not merely left as they were.
    inWorkspace([&](TfmKlient *w) {
        EXPECT_EQ(find<QLineEdit>(w, "Edit1")->text(), "пет");
        EXPECT_TRUE(find<QCheckBox>(w, "CheckBox1")->isChecked());
        EXPECT_TRUE(find<QCheckBox>(w, "CBAvans")->isChecked());
        EXPECT_TRUE(find<DBGrid>(w, "DBGrid1")->columnByField("Predopl")->visible());
        EXPECT_EQ(find<QComboBox>(w, "CBFilter")->currentText(), "Все");
        EXPECT_EQ(find<QLabel>(w, "Label7")->text(), "Петрова Анна");
        EXPECT_EQ(current(w->TKlient(), "Kodkl"), 2);
        EXPECT_EQ(w->TProd()->filter(), "kodkl=2");
        EXPECT_EQ(find<DBGrid>(w, "DBGrid3")->rowCount(), 2);
        EXPECT_EQ(current(w->TFoto(), "Ko"), 104);
        click(find<QPushButton>(w, "BBCanc"));
    });
}
