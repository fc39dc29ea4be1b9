#include "datepicker.h"

#include "core/clock.h"
#include "core/settings.h"

#include <QCalendarWidget>
#include <QLocale>

namespace kadrix {

QString DatePicker::shortFormat()
{
    QString format = Settings::locale().dateFormat(QLocale::ShortFormat);
    // A two-digit year would make the picker guess the century; show all four digits.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

DatePicker::DatePicker(QWidget *parent) : QDateEdit(parent)
{
    setLocale(Settings::locale());
    setDisplayFormat(shortFormat());
    setCalendarPopup(true);
    calendarWidget()->setLocale(Settings::locale());
    calendarWidget()->setGridVisible(true);
    setDate(Clock::today());
}

QString DatePicker::dateText() const
{
    return shortDateText(date());
}

} // namespace kadrix
