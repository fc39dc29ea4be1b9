#include "windowsizes.h"

#include "core/sessionstate.h"
#include "core/settings.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

namespace kadrix {

namespace {
const char *const Restored = "kadrixSizeRestored";
} // namespace

void WindowSizes::install()
{
    if (!qApp || qApp->findChild<WindowSizes *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new WindowSizes(qApp));
}

bool WindowSizes::kept(const QWidget *w)
{
    if (!w->isWindow() || w->objectName().isEmpty() || SessionState::current().LoginName.isEmpty())
        return false;
    if (!qobject_cast<const QDialog *>(w) && !qobject_cast<const QMainWindow *>(w))
        return false;
    if (qobject_cast<const QMessageBox *>(w) || qobject_cast<const QFileDialog *>(w))
        return false;
    return w->minimumSize() != w->maximumSize();
}

QString WindowSizes::key(const QWidget *w)
{
    return w->objectName() + "/size";
}

bool WindowSizes::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() ||
        !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (!kept(w))
        return false;
    const QString user = SessionState::current().LoginName;
    if (type == QEvent::Show) {
        // Once for each window made: a window shown again keeps what it has.
        if (w->property(Restored).toBool() || (w->windowState() & Qt::WindowMaximized))
            return false;
        w->setProperty(Restored, true);
        QSize size = Settings::layoutValue(user, key(w)).toSize();
        if (!size.isValid())
            return false;
        if (const QScreen *screen = w->screen())
            size = size.boundedTo(screen->availableGeometry().size());
        w->resize(size.expandedTo(w->minimumSizeHint()).boundedTo(w->maximumSize()));
    } else if (!(w->windowState() &
                 (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        Settings::setLayoutValue(user, key(w), w->size());
    }
    return false;
}

} // namespace kadrix
