#include "clock.h"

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

bool Clock::isFixed()
{
    return fixedMoment().isValid();
}

} // namespace kadrix
