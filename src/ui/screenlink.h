#pragma once

#include <QString>

class QWidget;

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

} // namespace ScreenLink

} // namespace kadrix

#include <QWidget>

template <typename T> T *kadrix::ScreenLink::find(const QString &name)
{
    return qobject_cast<T *>(find(name));
}
