#include "ui/dblookupcombobox.h"

#include "controlfixture.h"

#include <QAbstractItemView>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class DBLookupComboBoxTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        types = new Table("typekl.db", window.get());
        combo = new DBLookupComboBox(window.get());
        combo->setObjectName("DBLookupComboBox1");
        combo->setListSource(types);
        combo->setKeyField("Kltype");
        combo->setListField("Typename");
        combo->setDataset(klient);
        combo->setDataField("kltype");
        layout->addWidget(combo);
        types->open();
        klient->open();
        showWindow();
        combo->setFocus();
    }

    Table *types = nullptr;
    DBLookupComboBox *combo = nullptr;
};

TEST_F(DBLookupComboBoxTest, ShowsTheListRowOfTheFieldsKey)
{
    EXPECT_EQ(combo->currentText(), "Стандарт"); // Иванов, "S"
    klient->next();
    EXPECT_EQ(combo->currentText(), "Постоянный"); // Петров, "V"
    EXPECT_EQ(types->fieldByName("Kltype")->asString(), "V") << "the list follows the key";
    klient->next();
    EXPECT_EQ(combo->currentIndex(), -1) << "Сидоров's type X is not in the list";
    EXPECT_EQ(combo->currentText(), "");
    // A type code stored in another letter case still names its type.
    klient->edit();
    klient->fieldByName("kltype")->setValue("v");
    EXPECT_EQ(combo->currentText(), "Постоянный");
}

TEST_F(DBLookupComboBoxTest, PickingARowStoresItsKeyAndPutsTheRowInEdit)
{
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    const QModelIndex third = list->model()->index(2, 0);
    ASSERT_EQ(third.data().toString(), "Оптовый");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
    QApplication::processEvents();
    EXPECT_EQ(klient->state(), Dataset::State::Edit);
    EXPECT_EQ(klient->fieldByName("kltype")->asString(), "O");
    EXPECT_EQ(combo->currentText(), "Оптовый");
    klient->cancel();
    EXPECT_EQ(combo->currentText(), "Стандарт");
    EXPECT_EQ(stored("SELECT kltype FROM klient WHERE Kodkl = 1").toString(), "S");
}

TEST_F(DBLookupComboBoxTest, TypingSearchesTheListIncrementally)
{
    keys("п");
    EXPECT_EQ(combo->currentText(), "Постоянный");
    EXPECT_EQ(klient->fieldByName("kltype")->asString(), "V");
    keys("z"); // no name begins with "пz": nothing changes
    EXPECT_EQ(combo->searchText(), "п");
    EXPECT_EQ(combo->currentText(), "Постоянный");
    key(Qt::Key_Backspace);
    keys("ОП");
    EXPECT_EQ(combo->currentText(), "Оптовый");
    klient->post();
    EXPECT_EQ(stored("SELECT kltype FROM klient WHERE Kodkl = 1").toString(), "O");
}

TEST_F(DBLookupComboBoxTest, UnboundItKeepsTheKeyItself)
{
    DBLookupComboBox own(window.get());
    own.setListSource(types);
    own.setKeyField("Kltype");
    own.setListField("Typename");
    own.setKeyValue("O");
    EXPECT_EQ(own.currentText(), "Оптовый");
    EXPECT_EQ(klient->state(), Dataset::State::Browse);
}

} // namespace
