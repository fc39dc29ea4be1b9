#include "enterkey.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace kadrix {

namespace {

class EnterPressesButtons : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button)
            return false;
        if (event->type() == QEvent::FocusIn) {
            // In a dialog a focused auto-default button is the default one while it has the
            // focus: drawn so, and pressed by Enter.
            if (qobject_cast<QDialog *>(button->window()))
                button->setAutoDefault(true);
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) || key->isAutoRepeat() ||
            !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        return true;
    }
};

} // namespace

void installEnterPressesButtons()
{
    static EnterPressesButtons *installed = nullptr;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new EnterPressesButtons(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

} // namespace kadrix
