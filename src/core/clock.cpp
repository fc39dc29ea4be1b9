#include "clock.h"

#include <QThread>

namespace kadrix {

namespace {
QDateTime &fixedMoment()
{
    static QDateTime moment;
    return moment;
}
} // namespace

QDateTime Clock::now()
{
    const QDateTime &fixed = fixedMoment();
    if (fixed.isValid())
        return fixed;
    QDateTime real = QDateTime::currentDateTime();
    // Whole seconds: times are stored as HH:MM:SS.
    real.setTime(QTime(real.time().hour(), real.time().minute(), real.time().second()));
    return real;
}

void Clock::set(const QDateTime &moment)
{
    fixedMoment() = moment;
}

void Clock::wait(int seconds)
{
    QDateTime &fixed = fixedMoment();
    if (fixed.isValid())
        fixed = fixed.addSecs(seconds);
    else if (seconds > 0)
        QThread::sleep(static_cast<unsigned long>(seconds));
}

bool Clock::isFixed()
{
    return fixedMoment().isValid();
}

} // namespace kadrix
