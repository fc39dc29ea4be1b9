#pragma once

#include <QString>

class QWidget;

namespace kadrix {

// The client screens open one another by name. Every screen of the program is a top-level
// widget created once at start-up whose objectName is its class name; these find it without
// the client screens depending on the shell that creates them.

// The screen of that class name, or nullptr when it is not part of the program (yet).
QWidget *findScreenWidget(const QString &name);
// Shows the screen modally and returns when it closes (a dialog's result, else 0). A null
// screen is not shown and gives 0.
int execScreenWidget(QWidget *screen);

} // namespace kadrix
