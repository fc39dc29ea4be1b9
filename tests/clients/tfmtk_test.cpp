#include "clients/workspacefixture.h"

#include "ui/dblookupcombobox.h"
#include "ui/operatorkeys.h"

#include <QPushButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class TypePickerTest : public WorkspaceTest
{
protected:
    void seed() override
    {
        addClient(1, "Иванов Пётр");
        Database::exec("INSERT INTO typekl (Kltype, Typename, Kodtarif, Kbonus) "
                       "VALUES ('V', ?, 3, 1)",
                       {"Постоянный"});
    }
};

} // namespace

// Picking a type edits the client row; Cancel leaves the stored type as it was, OK posts it.
TEST_F(TypePickerTest, OkStoresThePickedTypeCancelDoesNot)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const struct
    {
        const char *button;
        const char *stored;
    } cases[] = {{"BitBtn2", "S"}, {"BitBtn1", "V"}};
    inWorkspace([&](TfmKlient *w) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.button);
            whenModal("Tfmtk", [&](QWidget *t) {
                EXPECT_EQ(t->windowTitle(), "Тип клиента");
                auto *combo = find<DBLookupComboBox>(t, "DBLookupComboBox1");
                EXPECT_EQ(combo->currentText(), "Стандартный");
                EXPECT_EQ(combo->count(), 2);
                combo->setKeyValue("V");
                EXPECT_TRUE(w->TKlient()->isEditing());
                EXPECT_EQ(current(w->TKlient(), "kltype"), "V");
                click(find<QPushButton>(t, c.button));
            });
            click(find<QPushButton>(w, "Button7"));
            EXPECT_FALSE(w->TKlient()->isEditing());
            EXPECT_EQ(current(w->TKlient(), "kltype"), c.stored);
            EXPECT_EQ(Database::scalar("SELECT kltype FROM klient WHERE Kodkl = 1").toString(),
                      c.stored);
            EXPECT_FALSE(findScreen("Tfmtk")->findChild<Table *>("Table1")->isOpen());
        }
        click(find<QPushButton>(w, "BBCanc"));
    });
}

// Enter presses the focused button, as a click does; the focused one is drawn as the default.
TEST_F(TypePickerTest, EnterPressesTheFocusedButton)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const struct
    {
        const char *button;
        const char *stored;
    } cases[] = {{"BitBtn2", "S"}, {"BitBtn1", "V"}};
    inWorkspace([&](TfmKlient *w) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.button);
            whenModal("Tfmtk", [&](QWidget *t) {
                find<DBLookupComboBox>(t, "DBLookupComboBox1")->setKeyValue("V");
                auto *button = find<QPushButton>(t, c.button);
                button->setFocus(Qt::TabFocusReason);
                EXPECT_EQ(focusedIn(t), button);
                EXPECT_TRUE(button->isDefault()) << "the focused button is drawn as the default";
                pressKeyIn(t, Qt::Key_Return);
                EXPECT_FALSE(t->isVisible());
            });
            click(find<QPushButton>(w, "Button7"));
            EXPECT_EQ(Database::scalar("SELECT kltype FROM klient WHERE Kodkl = 1").toString(),
                      c.stored);
        }
        click(find<QPushButton>(w, "BBCanc"));
    });
}
