// Typing is never lost by a slip of the hand: Escape or the title bar on a screen with a row
// typed into asks "Сохранить изменения?", and a screen nobody typed into closes without it.

#include "support/harness.h"

#include "clients/tfmklient.h"
#include "core/engine/dataset.h"
#include "shell/tformlogin.h"
#include "ui/datepicker.h"
#include "ui/dbgrid.h"
#include "ui/dbnavigator.h"
#include "ui/operatorkeys.h"
#include "ui/screenlink.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class TypedRowsTest : public ScreenTest
{
protected:
    void seed() override
    {
        Database::exec("INSERT INTO bonus (Kbonus, Nbonus, Procent) VALUES (2, 'Постоянный', 5)");
        Database::exec("INSERT INTO klient (Kodkl, Klname, Telephone) VALUES (1, 'Иванов', '')");
        addUser(2, "olga", "olga-pass-1", "U", true, QVariant(), 1, "Ольга Петровна");
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(signIn(AdminName, AdminPassword));
    }
};

// One screen: how it is opened, which cell is typed into and where the value lands.
struct Screen
{
    const char *name, *command, *grid, *field, *typed, *storedSql, *resetSql, *before;
    int row;
    const char *cancelButton;
};

const Screen Screens[] = {
    {"TfmGuide", "N6", "RxDBGrid1", "Nbonus", "Особый", "SELECT Nbonus FROM bonus WHERE Kbonus = 2",
     "UPDATE bonus SET Nbonus = ? WHERE Kbonus = 2", "Постоянный", 1, "BitBtn2"},
    {"TUsersForm", "N11", "DBGUser", "Fio", "Ольга Ивановна",
     "SELECT Fio FROM users WHERE UserId = 2", "UPDATE users SET Fio = ? WHERE UserId = 2",
     "Ольга Петровна", 1, "bbCancel"},
    {"TfmKlient", "N2", "DBGrid1", "Telephone", "555", "SELECT Telephone FROM klient",
     "UPDATE klient SET Telephone = ?", "", 0, "BBCanc"},
};

enum class Close { TitleBar, Escape };

TEST_F(TypedRowsTest, ClosingATypedRowAsksAndAnUntouchedOneDoesNot)
{
    const struct
    {
        bool typed;
        QMessageBox::StandardButton answer; // NoButton: no question expected
        bool stored, staysOpen;
    } answers[] = {
        {false, QMessageBox::NoButton, false, false},
        {true, QMessageBox::Yes, true, false},
        {true, QMessageBox::No, false, false},
        {true, QMessageBox::Cancel, false, true},
    };
    for (const Screen &s : Screens) {
        for (Close how : {Close::TitleBar, Close::Escape}) {
            for (const auto &a : answers) {
                SCOPED_TRACE(QString("%1, %2, answer %3")
                                 .arg(s.name, how == Close::TitleBar ? "title bar" : "Escape")
                                 .arg(int(a.answer))
                                 .toStdString());
                Database::exec(s.resetSql, {QString(s.before)});
                whenModal(s.name, [&](QWidget *screen) {
                    auto *grid = find<DBGrid>(screen, s.grid);
                    selectCell(grid, s.row, s.field);
                    if (a.typed)
                        typeKeys(screen, s.typed); // the cell's editor is still open
                    if (a.answer != QMessageBox::NoButton)
                        expectMessage("Сохранить изменения?", QMessageBox::Question, a.answer);
                    if (how == Close::TitleBar)
                        screen->close();
                    else
                        pressKeyIn(screen, Qt::Key_Escape);
                    expectAllShown();
                    EXPECT_EQ(screen->isVisible(), a.staysOpen);
                    if (a.staysOpen) {
                        EXPECT_TRUE(grid->dataset()->isEditing()) << "the typing is kept";
                        click(find<QPushButton>(screen, s.cancelButton)); // drops, no question
                    }
                });
                click(find<QAction>(findScreen("TTopForm"), s.command));
                expectAllShown();
                EXPECT_FALSE(findScreen(s.name)->isVisible());
                const QString value = Database::scalar(s.storedSql).toString();
                if (a.stored)
                    EXPECT_EQ(value, s.typed);
                else
                    EXPECT_EQ(value, s.before);
            }
        }
    }
}

// Escape in a reference book used to drop a new row of typed values at once: it asks now, and a
// second Escape on a book nobody typed into closes it as before.
TEST_F(TypedRowsTest, ANewRowStartsInTheFirstColumnAndEscapeAsksBeforeDroppingIt)
{
    whenModal("TfmGuide", [&](QWidget *guide) {
        auto *grid = find<DBGrid>(guide, "RxDBGrid1");
        selectCell(grid, 0, "Nfil");
        click(find<DBNavigator>(guide, "DBNavigator1")->button(DBNavigator::Insert));
        EXPECT_EQ(grid->selectedIndex(), 0) << "after \"+\" the first column";
        grid->setFocus();
        typeKeys(guide, "7");
        pressKeyIn(guide, Qt::Key_Tab);
        typeKeys(guide, "Точка на рынке");
        expectMessage("Сохранить изменения?", QMessageBox::Question, QMessageBox::Cancel);
        pressKeyIn(guide, Qt::Key_Escape);
        expectAllShown();
        ASSERT_TRUE(guide->isVisible());
        expectMessage("Сохранить изменения?", QMessageBox::Question, QMessageBox::Yes);
        pressKeyIn(guide, Qt::Key_Escape);
        expectAllShown();
        EXPECT_FALSE(guide->isVisible());
    });
    click(find<QAction>(findScreen("TTopForm"), "N7"));
    expectAllShown();
    EXPECT_EQ(Database::scalar("SELECT Nfil FROM filials WHERE Kfil = 7").toString(),
              "Точка на рынке");

    // Down past the last row of a book begins a row that is stored only once typed into,
    // whichever way the row is then left.
    const int presents = Database::scalar("SELECT COUNT(*) FROM present").toInt();
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        whenModal("TfmGuide", [&](QWidget *guide) {
            auto *grid = find<DBGrid>(guide, "RxDBGrid1");
            auto *nav = find<DBNavigator>(guide, "DBNavigator1");
            grid->setFocus();
            pressKeyIn(guide, Qt::Key_Down);
            ASSERT_EQ(grid->dataset()->state(), Dataset::State::Insert);
            if (way == 0)
                click(nav->button(DBNavigator::Post));
            else if (way == 1)
                click(nav->button(DBNavigator::Insert));
            pressKeyIn(guide, Qt::Key_Escape); // nothing typed: no question
            if (guide->isVisible())
                pressKeyIn(guide, Qt::Key_Escape);
            EXPECT_FALSE(guide->isVisible());
        });
        click(find<QAction>(findScreen("TTopForm"), "N15"));
        expectAllShown();
        EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM present").toInt(), presents);
    }
}

// Dates are typed whole into the pickers of the period screens, wherever the cursor stands.
TEST_F(TypedRowsTest, DatesAreTypedIntoTheScreensPickers)
{
    const struct
    {
        const char *screen, *picker;
    } pickers[] = {{"TfmSvodRep", "DateTimePicker1"},
                   {"TfmShowKass", "DTP"},
                   {"TfmOstDate", "DateOst"},
                   {"TfmJournal", "DateFrom"}};
    for (const auto &p : pickers) {
        for (const char *typed : {"15032026", "15.03.2026", "15.03.26"}) {
            SCOPED_TRACE(QString("%1 %2").arg(p.screen, typed).toStdString());
            whenModal(p.screen, [&](QWidget *screen) {
                auto *picker = find<DatePicker>(screen, p.picker);
                picker->setDate(QDate(2025, 11, 2));
                picker->setFocus();
                pressKeyIn(screen, Qt::Key_End); // the cursor in the year, as it may be left
                typeKeys(screen, typed);
                EXPECT_EQ(picker->date(), QDate(2026, 3, 15));
                EXPECT_EQ(picker->text(), typed) << "shown as typed";
                pressKeyIn(screen, Qt::Key_Tab); // typing ends: the date is shown again
                EXPECT_EQ(picker->date(), QDate(2026, 3, 15));
                EXPECT_EQ(picker->text(), "15.03.2026");
                screen->close();
            });
            ScreenLink::exec(findScreen(p.screen));
            expectAllShown();
        }
    }
}

} // namespace
