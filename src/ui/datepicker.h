#pragma once

#include <QDateEdit>

namespace kadrix {

// A date picker: the date typed or chosen from a drop-down calendar, shown in the
// workstation's short date format (always with the full year, so no century is guessed).
// It starts on today's date of the program's clock. The calendar opens on the screen, beside
// the picker, even for a picker at the screen's edge.
class DatePicker : public QDateEdit
{
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);

    // The date as the screens hand it to queries and reports: short date text.
    QString dateText() const;

    // The display format used for the locale's short date ("dd.MM.yyyy" for ru_RU).
    static QString shortFormat();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepCalendarOnScreen();
};

} // namespace kadrix
