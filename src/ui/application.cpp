#include "application.h"

#include "core/error.h"
#include "ui/messages.h"
#include "ui/windowsizes.h"

#include <QTimer>

namespace kadrix {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    WindowSizes::install();
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    }
    // Not from inside the event (a paint, a key): the box runs an event loop of its own.
    QTimer::singleShot(0, this, [message] { Messages::showError(message); });
    return true;
}

} // namespace kadrix
