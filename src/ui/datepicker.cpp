#include "datepicker.h"

#include "core/clock.h"
#include "core/settings.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QLocale>
#include <QScreen>
#include <QTimer>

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
    // Qt places the calendar by the size it had before it was laid out: moved once shown.
    calendarWidget()->window()->installEventFilter(this);
}

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == calendarWidget()->window())
        QTimer::singleShot(0, this, &DatePicker::keepCalendarOnScreen);
    return QDateEdit::eventFilter(watched, event);
}

void DatePicker::keepCalendarOnScreen()
{
    QWidget *popup = calendarWidget()->window();
    if (!popup->isVisible() || !screen())
        return;
    const QRect area = screen()->availableGeometry();
    QRect r = popup->frameGeometry();
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.bottom() > area.bottom()) // above the picker instead of below it
        r.moveBottom(mapToGlobal(QPoint(0, 0)).y() - 1);
    if (r.top() < area.top())
        r.moveTop(area.top());
    if (r.topLeft() != popup->frameGeometry().topLeft())
        popup->move(r.topLeft());
}

QString DatePicker::dateText() const
{
    return shortDateText(date());
}

} // namespace kadrix
