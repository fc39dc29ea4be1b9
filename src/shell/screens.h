#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

namespace kadrix {

// The screens of the program: every one is created once at start-up, in a fixed order, and
// lives for the whole run. The list below knows the whole order; a screen takes part once its
// entry has a factory (screens.cpp, one line per screen).
//
// Screens are top-level widgets with no parent; the registry owns them. Their objectName is
// their class name, which is also the name they are found by.
class Screens
{
public:
    using Factory = QWidget *(*)();
    struct Entry
    {
        const char *name;
        Factory create; // nullptr: the screen is not part of the program yet
    };

    // Every screen of the program in creation order, built or not.
    static const QVector<Entry> &order();

    // Creates each screen that has a factory, once, in order. A screen whose creation fails
    // (a table it keeps open cannot be opened) raises Error; the screens created before it are
    // destroyed again, so a failed start-up leaves nothing behind.
    static void createAll();
    // Destroys the screens, the last created first. Safe to call when none exist.
    static void destroyAll();

    // The screen of that class name, or nullptr when it is not part of the program (yet).
    static QWidget *find(const QString &name);
    template <typename T> static T *find(const QString &name)
    {
        return qobject_cast<T *>(find(name));
    }
    static bool exists(const QString &name) { return find(name) != nullptr; }
    // Names of the created screens, in creation order.
    static QStringList created();
};

// Shows a screen modally and returns when it is closed (a dialog's exec(); any other widget
// is shown application-modal and waited for). Returns the dialog's result, else 0.
int showModal(QWidget *screen);

} // namespace kadrix
