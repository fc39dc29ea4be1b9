#pragma once

#include <QDateEdit>

namespace kadrix {

// A date picker: the date typed or chosen from a drop-down calendar, shown in the
// workstation's short date format (always with the full year, so no century is guessed).
// It starts on today's date of the program's clock. The calendar opens on the screen, beside
// the picker, even for a picker at the screen's edge.
//
// A date can be typed whole, wherever the cursor stands: digits in the short format's order,
// with or without separators ("15032026", "15.03.2026", "15.03.26"; a two-digit year is of
// this century). The typed text shows as it is typed; the date is set as soon as the text is
// a whole date, and again when typing ends (Enter, Tab, leaving the picker). A text that is no
// date leaves the date as it was. Arrows, Page keys and the calendar work as before.
class DatePicker : public QDateEdit
{
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);

    // The date as the screens hand it to queries and reports: short date text.
    QString dateText() const;

    // The display format used for the locale's short date ("dd.MM.yyyy" for ru_RU).
    static QString shortFormat();
    // The date a typed text stands for, in the short format's order of day, month and year;
    // invalid when it is none.
    static QDate parseTyped(const QString &typed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void keepCalendarOnScreen();
    void endTyping(); // sets the typed date, if it is one, and shows the date again

    QString m_typed; // what the operator is typing, until typing ends
};

} // namespace kadrix
