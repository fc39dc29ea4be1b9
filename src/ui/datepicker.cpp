/*
 * Gathers typed digits and separators in its own buffer, parses the buffer after each of these
 * keys and sets the date once the text reads as a whole one. Any other key, or losing the focus,
 * ends the typing before QDateEdit sees the event, so an arrow key steps from the typed date.
 * Apart from that, an event filter on the calendar's popup window brings it back onto the screen
 * after it is shown.
 */
#include "datepicker.h"

#include "core/clock.h"
#include "core/settings.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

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
    // Must come before the calendarWidget() calls: QDateEdit has no calendar widget to give until
    // the popup is switched on.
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
    // The left edge is corrected after the right, and the top after the bottom, so a calendar
    // larger than the screen keeps its top left corner in view. On a screen 0 to 1919 wide, a
    // calendar at 1800 to 2099 moves to 1620 to 1919.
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

QDate DatePicker::parseTyped(const QString &typed)
{
    // The order of day, month and year as the short format has it ("dd.MM.yyyy": d, M, y).
    const QString format = shortFormat();
    QList<QPair<int, QChar>> order;
    for (QChar part : {QChar('d'), QChar('M'), QChar('y')})
        order.append({int(format.indexOf(part)), part});
    // Sorting by position gives the order: "dd.MM.yyyy" yields d at 0, M at 3, y at 6, while
    // "M/d/yyyy" yields M, d, y.
    std::sort(order.begin(), order.end());
    QStringList parts;
    if (typed.contains(QRegularExpression("\\D"))) {
        parts = typed.split(QRegularExpression("\\D+"), Qt::SkipEmptyParts);
    } else if (typed.size() == 6 || typed.size() == 8) {
        // Digits only: two for the day, two for the month, the rest for the year.
        int pos = 0;
        for (const auto &p : order) {
            // "15032026" is cut into 15, 03 and 2026, and "150326" into 15, 03 and 26. Other
            // lengths leave no parts and so give no date.
            const int len = p.second == QLatin1Char('y') ? int(typed.size()) - 4 : 2;
            parts << typed.mid(pos, len);
            pos += len;
        }
    }
    if (parts.size() != 3)
        return {};
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int v = parts[i].toInt(&ok);
        if (!ok)
            return {};
        switch (order[i].second.toLatin1()) {
        case 'd':
            // A part of the wrong length leaves 0, which QDate refuses as a day, month or year; so
            // "1.3.202" is not yet a date.
            day = parts[i].size() <= 2 ? v : 0;
            break;
        case 'M':
            month = parts[i].size() <= 2 ? v : 0;
            break;
        default:
            if (parts[i].size() == 2)
                year = 2000 + v;
            else if (parts[i].size() == 4)
                year = v;
            break;
        }
    }
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

void DatePicker::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Punctuation counts only after a first digit; before that it goes to QDateEdit like any other
    // key.
    const bool typing = plain && text.size() == 1 &&
                        (text.at(0).isDigit() || (!m_typed.isEmpty() && text.at(0).isPunct()));
    if (typing || (event->key() == Qt::Key_Backspace && !m_typed.isEmpty())) {
        if (typing)
            m_typed += text;
        else
            m_typed.chop(1);
        // Eight digits pass through a six-digit date on the way: "150320" sets 15 March 2020, and
        // "15032026" then sets 2026.
        if (const QDate d = parseTyped(m_typed); d.isValid() && d != date())
            setDate(d);
        // Comes after setDate(), which writes the full date into the edit and would otherwise
        // replace the unfinished text.
        lineEdit()->setText(m_typed);
        event->accept();
        return;
    }
    if (!m_typed.isEmpty())
        endTyping();
    QDateEdit::keyPressEvent(event);
}

void DatePicker::focusOutEvent(QFocusEvent *event)
{
    if (!m_typed.isEmpty())
        endTyping();
    QDateEdit::focusOutEvent(event);
}

void DatePicker::endTyping()
{
    const QDate d = parseTyped(m_typed);
    // Emptied before setDate(), so a focus loss caused by a dateChanged handler does not end the
    // same typing again.
    m_typed.clear();
    if (d.isValid() && d != date())
        setDate(d);
    // Needed even when the date did not change, as the edit still shows the raw typed text.
    lineEdit()->setText(textFromDateTime(dateTime()));
}

QString DatePicker::dateText() const
{
    return shortDateText(date());
}

} // namespace kadrix
