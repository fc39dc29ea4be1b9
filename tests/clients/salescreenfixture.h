#pragma once

// The shop of shopstate.h behind the real program: the workspace opened from the main window,
// and the sale screen opened from it.

#include "shopstate.h"
#include "support/harness.h"

#include "clients/tfmklient.h"
#include "clients/tfmprodaza.h"
#include "core/engine/dataset.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace kadrix::test {

class SaleScreenTest : public ScreenTest
{
protected:
    void seed() override { seedShop(); }

    // Opens the workspace with F2's command, puts its client list on kodkl and runs the handler.
    void inWorkspace(int kodkl, const std::function<void(TfmKlient *)> &handler)
    {
        whenModal("TfmKlient", [&, kodkl](QWidget *w) {
            auto *klient = qobject_cast<TfmKlient *>(w);
            if (!klient->TKlient()->locate("Kodkl", kodkl))
                throw HarnessError("no such client");
            handler(klient);
            click(find<QPushButton>(klient, "BBCanc"));
        });
        click(find<QAction>(findScreen("TTopForm"), "N2"));
    }

    // Opens the sale screen with "Продажа товара" and runs the handler in it; the handler
    // leaves it closed (saved, cancelled or refused).
    void inSale(TfmKlient *w, const std::function<void(TfmProdaza *)> &handler)
    {
        whenModal("TfmProdaza", [&](QWidget *s) { handler(qobject_cast<TfmProdaza *>(s)); });
        click(find<QPushButton>(w, "Button5"));
    }

    template <typename T = QWidget> T *control(QWidget *screen, const char *name)
    {
        return find<T>(screen, name);
    }
    QVariant field(TfmKlient *w, const char *name)
    {
        return w->TProd()->fieldByName(name)->value();
    }
    // Types into an edit and leaves it with Tab, as the operator does. The screen is made the
    // active window first: the offscreen platform does not hand activation back to it when a
    // message box closes, as a window manager does.
    void enter(QWidget *screen, const char *edit, const QString &text)
    {
        activate(screen);
        type(control(screen, edit), text);
        pressKey(control(screen, edit), Qt::Key_Tab);
    }
    static void activate(QWidget *screen)
    {
        screen->activateWindow();
        processEvents();
    }
    void save(QWidget *screen, bool sure = true)
    {
        activate(screen);
        if (sure)
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        click(control<QPushButton>(screen, "Button1"));
    }
    static int count(const char *table)
    {
        return Database::scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
};

} // namespace kadrix::test
