#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace kadrix {

// The one place that says what "today" and "now" are. The program reads the workstation's
// clock; tests fix it (and move it) with set().
class Clock
{
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    static QTime time() { return now().time(); }

    // Fix the clock at the given moment; an invalid moment returns to the real clock.
    static void set(const QDateTime &moment);
    static bool isFixed();
    // Waits the given seconds; a fixed clock is moved on by them instead, at once.
    static void wait(int seconds);
};

} // namespace kadrix
