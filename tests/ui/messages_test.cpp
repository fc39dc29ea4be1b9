#include "ui/messages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

// The shortest texts made boxes narrower than their own title beside the title bar's buttons,
// and the window manager cut the title.
TEST(MessagesTest, EveryBoxIsWideEnoughForItsTitle)
{
    for (const QString &text : {QString("0"), QString("Вы уверены?")}) {
        SCOPED_TRACE(text.toStdString());
        bool seen = false;
        std::function<void()> look = [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                QTimer::singleShot(10, look);
                return;
            }
            seen = true;
            EXPECT_EQ(box->windowTitle(), "Кадрикс");
            // The title in the title bar's bold, beside its icon and three buttons.
            QFont bold = box->font();
            bold.setBold(true);
            EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance("Кадрикс") + 160);
            box->reject();
        };
        QTimer::singleShot(0, look);
        if (text == "0")
            Messages::notice(text);
        else
            Messages::confirm(text);
        EXPECT_TRUE(seen);
    }
}

} // namespace
