/*
 * Drives the new-client dialog from the workspace window and compares what it shows with the
 * klient rows it leaves behind. Each test signs in, opens the workspace, and registers a handler
 * for the modal dialog before clicking the action that opens it, because the handler has to work
 * while the dialog is up. Inside the handler the test types, queues the expected messages and
 * presses a button; afterwards it checks the list's current record and, once the workspace is
 * done, the table. The parameterised tests run on a table with a gap in its codes and on an empty
 * one.
 */
#include "clients/workspacefixture.h"

#include "ui/dbedit.h"
#include "ui/operatorkeys.h"

#include <QPushButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

// Each case starts from its own set of client codes.
struct CodesCase
{
    // Order matters: the shared-name test takes the first code as the client to collide with.
    QVector<int> codes;
    // The code the dialog must offer: 8 for 1, 2, 7, and 1 for an empty table.
    int next;
};

class NewKlientTest : public WorkspaceTest, public ::testing::WithParamInterface<CodesCase>
{
protected:
    // Names are built from the code with a capital letter, as in "Клиент 1"; the shared-name test
    // relies on this spelling.
    void seed() override
    {
        for (int code : GetParam().codes)
            addClient(code, QString("Клиент %1").arg(code));
    }

    int clients() { return Database::scalar("SELECT COUNT(*) FROM klient").toInt(); }
};

} // namespace

// The next code is one above the highest, whatever gaps lie below it; an empty table starts at
// 1. The new client has the defaults and becomes the workspace's current client.
TEST_P(NewKlientTest, StoresTheNextCodeWithTheDefaults)
{
    const CodesCase c = GetParam();
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        whenModal("TfmNKlient", [&](QWidget *n) {
            EXPECT_EQ(n->windowTitle(), "Новый клиент");
            auto *code = find<DBEdit>(n, "EditKodkl");
            EXPECT_EQ(code->text(), QString::number(c.next));
            // The code is shown but the operator cannot edit it.
            EXPECT_FALSE(code->isEnabled());
            EXPECT_EQ(find<DBEdit>(n, "EditDataobsl")->text(), "15.03.2026");
            type(find<DBEdit>(n, "EditKlname"), "Яковлев Илья");
            type(find<DBEdit>(n, "BEditTel"), "123-45");
            click(find<QPushButton>(n, "Button1"));
        });
        click(find<QAction>(w, "NNewKlient"));
        EXPECT_EQ(current(w->TKlient(), "Kodkl"), c.next);
        EXPECT_EQ(current(w->TKlient(), "Klname"), "Яковлев Илья");
        click(find<QPushButton>(w, "BBCanc"));
    });
    // The row is looked up by the expected code, so a client stored under another code ends the
    // test at the next assertion.
    QSqlQuery q = Database::exec("SELECT Klname, Dataobsl, Telephone, Kolfilm, Kolkadr, "
                                 "Free_films, kltype, Vip, Predopl FROM klient WHERE Kodkl = ?",
                                 {c.next});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Яковлев Илья");
    // The same day that the dialog showed as 15.03.2026 is stored in ISO order, year first.
    EXPECT_EQ(q.value(1).toString(), "2026-03-15");
    EXPECT_EQ(q.value(2).toString(), "123-45");
    EXPECT_EQ(q.value(3).toInt(), 0);
    EXPECT_EQ(q.value(4).toInt(), 0);
    EXPECT_EQ(q.value(5).toInt(), 0);
    EXPECT_EQ(q.value(6).toString(), "S");
    // Vip and Predopl must stay NULL, which differs from the zeros expected in the three counters
    // above.
    EXPECT_TRUE(q.value(7).isNull());
    EXPECT_TRUE(q.value(8).isNull());
    EXPECT_EQ(clients(), c.codes.size() + 1);
}

// Two people may share a name, but a client typed in twice is mostly a slip: the operator sees
// the other client's telephone and decides; "No" leaves the screen for another name.
TEST_P(NewKlientTest, ANameThatExistsIsStoredOnlyWhenConfirmed)
{
    // This must come before front(), which needs a non-empty list.
    if (GetParam().codes.empty())
        return; // the case needs a client to share the name with
    const int code = GetParam().codes.front();
    Database::exec("UPDATE klient SET Telephone = '555-12' WHERE Kodkl = ?", {code});
    const int before = clients();
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        whenModal("TfmNKlient", [&](QWidget *n) {
            // Typed in lower case against the stored "Клиент 1", so the name check has to ignore
            // case for Cyrillic letters too.
            type(find<DBEdit>(n, "EditKlname"), QString("клиент %1").arg(code));
            expectMessage("Клиент с таким именем уже есть (тел. 555-12). Всё равно добавить?",
                          QMessageBox::Question, QMessageBox::No);
            click(find<QPushButton>(n, "Button1"));
            // Confirms that the question appeared for the "No" attempt before the same text is
            // queued again for "Yes".
            expectAllShown();
            EXPECT_TRUE(n->isVisible());
            EXPECT_EQ(clients(), before);
            expectMessage("Клиент с таким именем уже есть (тел. 555-12). Всё равно добавить?",
                          QMessageBox::Question, QMessageBox::Yes);
            click(find<QPushButton>(n, "Button1"));
        });
        click(find<QAction>(w, "NNewKlient"));
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(clients(), before + 1);
    // The count of 1 needs the comparison to tell the spellings apart: "клиент 1" is the new row,
    // "Клиент 1" the seeded one.
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient WHERE Klname = ?",
                               {QString("клиент %1").arg(code)})
                  .toInt(),
              1);
}

// With codes 1, 2, 7 the list must end on next - 1 = 7. An empty table has no record to stand on,
// so there the row count alone is checked.
TEST_P(NewKlientTest, EmptyNameWarnsAndStoresNothing)
{
    const CodesCase c = GetParam();
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        whenModal("TfmNKlient", [&](QWidget *n) {
            expectMessage("Не все поля заполнены !!!", QMessageBox::Warning);
            click(find<QPushButton>(n, "Button1"));
        });
        click(find<QAction>(w, "NNewKlient"));
        // After the cancel the list stands on the client with the highest code.
        if (!c.codes.isEmpty())
            EXPECT_EQ(current(w->TKlient(), "Kodkl"), c.next - 1);
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(clients(), c.codes.size());
}

TEST_P(NewKlientTest, CancelStoresNothingAndLeavesTheList)
{
    const CodesCase c = GetParam();
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        // Read before the dialog opens, so that it can be compared with the position after the
        // cancel.
        const QVariant before = current(w->TKlient(), "Kodkl");
        whenModal("TfmNKlient", [&](QWidget *n) {
            type(find<DBEdit>(n, "EditKlname"), "Передумал");
            click(find<QPushButton>(n, "BitBtn2"));
        });
        click(find<QAction>(w, "NNewKlient"));
        EXPECT_EQ(current(w->TKlient(), "Kodkl"), before);
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(clients(), c.codes.size());
}

// The gap between 2 and 7 tells "highest plus one" apart from "first free code", which would be 3,
// and from "count plus one", which would be 4.
INSTANTIATE_TEST_SUITE_P(Codes, NewKlientTest,
                         ::testing::Values(CodesCase{{1, 2, 7}, 8}, CodesCase{{}, 1}));

namespace {
// A separate fixture without a parameter, since GetParam() in the seeding above cannot be used
// from a plain TEST_F.
class NewKlientKeysTest : public WorkspaceTest
{
};
} // namespace

// Enter in the last field presses the dialog's default button OK; Enter on the focused
// Cancel presses Cancel.
TEST_F(NewKlientKeysTest, EnterPressesOkOrTheFocusedButton)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        whenModal("TfmNKlient", [&](QWidget *n) {
            type(find<DBEdit>(n, "EditKlname"), "Отменённый");
            // Focus is moved to Cancel explicitly; without it Enter would go to the default button
            // and store the client.
            find<QPushButton>(n, "BitBtn2")->setFocus(Qt::TabFocusReason);
            pressKeyIn(n, Qt::Key_Return);
            EXPECT_FALSE(n->isVisible());
        });
        click(find<QAction>(w, "NNewKlient"));
        // The second opening gets its own handler, registered after the first dialog has closed.
        whenModal("TfmNKlient", [&](QWidget *n) {
            type(find<DBEdit>(n, "EditKlname"), "Яковлев Илья");
            type(find<DBEdit>(n, "BEditTel"), "123-45");
            // No button is clicked here, so the stored telephone checked below proves that the key
            // itself confirmed the dialog.
            pressKeyIn(n, Qt::Key_Return);
            EXPECT_FALSE(n->isVisible());
        });
        click(find<QAction>(w, "NNewKlient"));
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(
        Database::scalar("SELECT COUNT(*) FROM klient WHERE Klname = ?", {"Отменённый"}).toInt(),
        0);
    EXPECT_EQ(Database::scalar("SELECT Telephone FROM klient WHERE Klname = ?", {"Яковлев Илья"})
                  .toString(),
              "123-45");
}
