#include "ui/dbcheckbox.h"
#include "ui/dbedit.h"

#include "controlfixture.h"

#include <QSignalSpy>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class DBEditTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        money = new DBEdit(klient, "Predopl", window.get());
        money->setObjectName("DBEdit1");
        money->setDisplayFormat("###0.00");
        name = new DBEdit(klient, "Klname", window.get());
        name->setObjectName("DBEdit2");
        vip = new DBCheckBox("VIP", window.get());
        vip->setDataset(klient);
        vip->setDataField("Vip");
        layout->addWidget(money);
        layout->addWidget(name);
        layout->addWidget(vip);
        klient->open();
        showWindow();
    }

    DBEdit *money = nullptr;
    DBEdit *name = nullptr;
    DBCheckBox *vip = nullptr;
};

TEST_F(DBEditTest, ShowsTheCurrentRowAndFollowsTheCursor)
{
    EXPECT_EQ(money->text(), "12,50");
    EXPECT_EQ(name->text(), "Иванов");
    EXPECT_TRUE(vip->isChecked());
    klient->next();
    EXPECT_EQ(money->text(), "0,00");
    EXPECT_EQ(name->text(), "Петров");
    EXPECT_FALSE(vip->isChecked());
}

TEST_F(DBEditTest, LeavingTheEditStoresTheTextInTheFieldBeforeExitRuns)
{
    QString seenOnExit;
    QObject::connect(money, &DBEdit::exited,
                     [&] { seenOnExit = klient->fieldByName("Predopl")->editText(); });
    money->setFocus();
    money->selectAll();
    keys("7,25");
    EXPECT_EQ(klient->state(), Dataset::State::Edit);
    name->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(seenOnExit, "7,25");
    EXPECT_EQ(money->text(), "7,25");
    klient->post();
    EXPECT_DOUBLE_EQ(stored("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(), 7.25);
}

TEST_F(DBEditTest, LettersInANumberFieldGetTheConversionMessageAndKeepTheFocus)
{
    QSignalSpy exits(money, &DBEdit::exited);
    money->setFocus();
    money->selectAll();
    keys("12р");
    expectMessage("Значение '12р' не подходит для поля Predopl: нужно число.",
                  QMessageBox::Critical);
    name->setFocus();
    expectAllShown();
    focused();
    EXPECT_EQ(QApplication::focusWidget(), money);
    EXPECT_EQ(money->text(), "12р");
    EXPECT_EQ(klient->state(), Dataset::State::Edit);
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_DOUBLE_EQ(klient->fieldByName("Predopl")->asFloat(), 12.5);
}

// The navigator and OK buttons post through DataControls: what an edit still holds goes in.
TEST_F(DBEditTest, PostingThroughTheControlsTakesTheTextStillBeingTyped)
{
    name->setFocus();
    name->selectAll();
    keys("Орлов");
    ASSERT_TRUE(DataControls::post(klient, window.get()));
    EXPECT_EQ(stored("SELECT Klname FROM klient WHERE Kodkl = 1").toString(), "Орлов");
}

// Klname holds 30 characters: the edit takes no more, so what is stored is what was shown.
TEST_F(DBEditTest, ATextFieldTakesNoMoreThanItStores)
{
    name->setFocus();
    name->selectAll();
    keys(QString(35, QChar(u'я')));
    EXPECT_EQ(name->text(), QString(30, QChar(u'я')));
    ASSERT_TRUE(DataControls::post(klient, window.get()));
    EXPECT_EQ(stored("SELECT Klname FROM klient WHERE Kodkl = 1").toString(), name->text());
}

TEST_F(DBEditTest, CancelPutsTheFieldBack)
{
    name->setFocus();
    name->selectAll();
    keys("Орлов");
    klient->cancel();
    EXPECT_EQ(name->text(), "Иванов");
    EXPECT_FALSE(name->isModifiedText());
}

TEST_F(DBEditTest, ACheckBoxClickPutsTheRowInEditWithTheNewValue)
{
    klient->next(); // Петров, Vip false
    QTest::mouseClick(vip, Qt::LeftButton, {}, QPoint(6, vip->height() / 2));
    EXPECT_TRUE(vip->isChecked());
    EXPECT_EQ(klient->state(), Dataset::State::Edit);
    EXPECT_TRUE(klient->fieldByName("Vip")->asBoolean());
    klient->post();
    EXPECT_EQ(stored("SELECT Vip FROM klient WHERE Kodkl = 2").toInt(), 1);
}

TEST_F(DBEditTest, ControlsOfAReadOnlyDatasetTakeNoInput)
{
    Query q("SELECT Klname, Vip FROM klient ORDER BY Kodkl");
    DBEdit edit(&q, "Klname", window.get());
    DBCheckBox box(window.get());
    box.setDataset(&q);
    box.setDataField("Vip");
    q.open();
    EXPECT_EQ(edit.text(), "Иванов");
    EXPECT_TRUE(edit.isReadOnly());
    box.show();
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(q.state(), Dataset::State::Browse);
}

} // namespace
