// The screen-test harness itself: later screen tests rely on it failing loudly instead of
// hanging or passing when a dialog goes astray.
#include "support/harness.h"

#include "ui/messages.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>

#include <gtest/gtest-spi.h>

using namespace kadrix;
using namespace kadrix::test;

namespace {
class HarnessTest : public ScreenTest
{
};
} // namespace

TEST_F(HarnessTest, UnexpectedBoxFailsAndIsDismissed)
{
    EXPECT_NONFATAL_FAILURE(Messages::warning("Нежданное сообщение"),
                            "Unexpected message box \"Нежданное сообщение\" (warning)");
}

TEST_F(HarnessTest, ExpectedBoxNeverShownFails)
{
    expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
    EXPECT_NONFATAL_FAILURE(expectAllShown(), "was never shown");
}

TEST_F(HarnessTest, WrongTextOrIconFails)
{
    expectMessage("Один", QMessageBox::Warning);
    EXPECT_NONFATAL_FAILURE(Messages::warning("Два"), "text of a message box");
    expectMessage("Три", QMessageBox::Warning);
    EXPECT_NONFATAL_FAILURE(Messages::error("Три"), "icon of the message box");
}

// Boxes raised inside a modal window are described in its handler and answered in order,
// before what was queued after the handler.
TEST_F(HarnessTest, NestedModalWindowAndItsBoxes)
{
    QDialog dialog;
    dialog.setObjectName("Outer");
    auto *go = new QPushButton("go", &dialog);
    go->setObjectName("Go");
    QObject::connect(go, &QPushButton::clicked, &dialog, [&] {
        if (Messages::confirm("Вы уверены?"))
            Messages::information("Готово");
        dialog.accept();
    });
    whenModal("Outer", [&](QWidget *w) {
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        expectMessage("Готово", QMessageBox::Information);
        click(find<QPushButton>(w, "Go"));
    });
    expectMessage("После", QMessageBox::Information);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    Messages::information("После");
    expectAllShown();
}

TEST_F(HarnessTest, HandlerThatLeavesItsWindowOpenFails)
{
    QDialog dialog;
    dialog.setObjectName("Left");
    whenModal("Left", [](QWidget *) {});
    EXPECT_NONFATAL_FAILURE(dialog.exec(), "a handler must close it");
}

namespace {
// A window that will not be dismissed the usual way (say, it keeps a pending edit).
class Stubborn : public QDialog
{
public:
    void reject() override {}
};
} // namespace

TEST_F(HarnessTest, UnexpectedWindowThatRefusesToCloseFailsWithoutHanging)
{
    Stubborn dialog;
    dialog.setObjectName("Stubborn");
    EXPECT_NONFATAL_FAILURE(dialog.exec(), "Unexpected modal window Stubborn");
    EXPECT_FALSE(dialog.isVisible());
}

// Menu items are clicked as the operator would: the main window's menu is out of reach until
// the sign-in shows it.
TEST_F(HarnessTest, MenuOfAHiddenWindowCannotBeClicked)
{
    QAction *exit = find<QAction>(findScreen("TTopForm"), "N4");
    EXPECT_THROW(click(exit), HarnessError);
    EXPECT_FALSE(startup().hasEnded());
}
