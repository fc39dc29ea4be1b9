#include "screenlink.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace kadrix::ScreenLink {

namespace {

// Ends a local event loop when the watched window is hidden or closed.
class HideWatcher : public QObject
{
public:
    HideWatcher(QWidget *widget, QEventLoop &loop) : m_loop(loop)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
            m_loop.quit();
        return false;
    }

private:
    QEventLoop &m_loop;
};

} // namespace

QWidget *find(const QString &name)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->objectName() == name && !w->parentWidget())
            return w;
    return nullptr;
}

int exec(QWidget *screen)
{
    if (!screen)
        return 0;
    if (auto *dialog = qobject_cast<QDialog *>(screen))
        return dialog->exec();
    const Qt::WindowModality before = screen->windowModality();
    screen->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatcher watcher(screen, loop);
    QPointer<QWidget> guard(screen);
    screen->show();
    if (screen->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (guard)
        guard->setWindowModality(before);
    return 0;
}

} // namespace kadrix::ScreenLink
