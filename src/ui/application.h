#pragma once

#include <QApplication>

namespace kadrix {

// The program's QApplication. An engine error that a screen's handler did not catch ends up
// here instead of ending the program: it is shown in the standard error box (once the event
// that raised it is over) and the operation it stopped stays stopped.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace kadrix
