#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include <functional>

namespace kadrix {

// Screens reach the other screens of the program by name, without depending on the shell that
// creates them: every screen is a top-level window named after its class, created once at
// start-up. A screen that is not part of the program (yet) is simply not found.
namespace ScreenLink {

// The screen of that class name, or nullptr.
QWidget *find(const QString &name);
template <typename T> T *find(const QString &name);

// Shows the screen modally and returns when it has closed (a dialog's result, else 0).
// Nothing happens for nullptr.
int exec(QWidget *screen);

// A screen of another subsystem that a screen opens. The subsystem that follows the link
// declares it in a header of its own (warehouse/warehouselinks.h says which exchange screens
// the warehouse opens); the shell, which creates the screens of every subsystem, binds it to
// the screen's class. The subsystems stay free of each other, and what each one opens of the
// others reads off its declarations.
template <typename Tag> class Link
{
public:
    template <typename Screen> static void bind()
    {
        finder() = []() -> QWidget * {
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget *w : windows)
                if (qobject_cast<Screen *>(w) && !w->parentWidget())
                    return w;
            return nullptr;
        };
    }
    // The screen, or nullptr while the link is not bound or the screen not created.
    static QWidget *screen() { return finder() ? finder()() : nullptr; }

private:
    static std::function<QWidget *()> &finder()
    {
        static std::function<QWidget *()> f;
        return f;
    }
};

} // namespace ScreenLink

} // namespace kadrix

template <typename T> T *kadrix::ScreenLink::find(const QString &name)
{
    return qobject_cast<T *>(find(name));
}
