#pragma once

#include <QObject>

class QWidget;

namespace kadrix {

// Keeps the size of every named window (a screen, a dialog, the report preview) for the
// signed-in user: when such a window is hidden its size is written under [layout] of the
// settings file ("TfmKlient/size"), and the next time a window of that name is shown for that
// user it opens at that size, kept within the screen. Message boxes, file dialogs, windows of
// a fixed size, maximised windows and windows shown before anyone signed in are left as they
// are.
class WindowSizes : public QObject
{
    Q_OBJECT
public:
    // Watches every window of the application from now on; a second call does nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowSizes(QObject *parent) : QObject(parent) {}
    static bool kept(const QWidget *window);
    static QString key(const QWidget *window);
};

} // namespace kadrix
