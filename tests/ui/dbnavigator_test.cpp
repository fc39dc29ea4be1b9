#include "ui/dbnavigator.h"

#include "ui/dbedit.h"

#include "controlfixture.h"

#include <QToolButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class DBNavigatorTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        nav = new DBNavigator(window.get());
        nav->setObjectName("DBNavigator1");
        nav->setDataset(klient);
        edit = new DBEdit(klient, "Klname", window.get());
        layout->addWidget(nav);
        layout->addWidget(edit);
        klient->open();
        showWindow();
    }
    QToolButton *button(const char *name) { return find<QToolButton>(nav, name); }

    DBNavigator *nav = nullptr;
    DBEdit *edit = nullptr;
};

TEST_F(DBNavigatorTest, ButtonsFollowTheCursorAndState)
{
    EXPECT_FALSE(button("nbFirst")->isEnabled());
    EXPECT_FALSE(button("nbPrior")->isEnabled());
    EXPECT_TRUE(button("nbNext")->isEnabled());
    EXPECT_FALSE(button("nbPost")->isEnabled());
    click(button("nbLast"));
    EXPECT_EQ(klient->fieldByName("Kodkl")->asInteger(), 3);
    EXPECT_FALSE(button("nbNext")->isEnabled());
    click(button("nbEdit"));
    EXPECT_TRUE(button("nbPost")->isEnabled());
    EXPECT_TRUE(button("nbCancel")->isEnabled());
    EXPECT_FALSE(button("nbEdit")->isEnabled());
    EXPECT_EQ(button("nbDelete")->toolTip(), "Удалить запись");
    EXPECT_EQ(button("nbRefresh")->focusPolicy(), Qt::NoFocus);
}

TEST_F(DBNavigatorTest, DeleteAsksTheStandardQuestionFirst)
{
    expectMessage("Удалить запись?", QMessageBox::Question, QMessageBox::No);
    click(button("nbDelete"));
    expectAllShown();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM klient").toInt(), 3);

    expectMessage("Удалить запись?", QMessageBox::Question, QMessageBox::Yes);
    click(button("nbDelete"));
    expectAllShown();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM klient WHERE Kodkl = 1").toInt(), 0);
}

TEST_F(DBNavigatorTest, PostStoresWhatTheFocusedEditHolds)
{
    edit->setFocus();
    edit->selectAll();
    keys("Орлов");
    click(button("nbPost"));
    EXPECT_EQ(QApplication::focusWidget(), edit) << "the navigator takes no focus";
    EXPECT_EQ(klient->state(), Dataset::State::Browse);
    EXPECT_EQ(stored("SELECT Klname FROM klient WHERE Kodkl = 1").toString(), "Орлов");
}

TEST_F(DBNavigatorTest, NextWithARefusedTextStaysOnTheRow)
{
    DBEdit films(klient, "Kolfilm", window.get());
    layout->addWidget(&films);
    films.show();
    films.setFocus();
    films.selectAll();
    keys("x");
    expectMessage("Значение 'x' не подходит для поля Kolfilm: нужно целое число.",
                  QMessageBox::Critical);
    click(button("nbNext"));
    expectAllShown();
    EXPECT_EQ(klient->fieldByName("Kodkl")->asInteger(), 1);
    EXPECT_EQ(klient->state(), Dataset::State::Edit);
}

TEST_F(DBNavigatorTest, InsertAndCancelLeaveTheTableAsItWas)
{
    click(button("nbInsert"));
    EXPECT_EQ(klient->state(), Dataset::State::Insert);
    click(button("nbCancel"));
    EXPECT_EQ(klient->state(), Dataset::State::Browse);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM klient").toInt(), 3);
}

} // namespace
