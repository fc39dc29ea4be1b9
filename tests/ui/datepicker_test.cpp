#include "ui/datepicker.h"

#include "core/clock.h"
#include "core/settings.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

class DatePickerTest : public ::testing::Test
{
protected:
    void SetUp() override { Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0))); }
    void TearDown() override
    {
        Clock::set({});
        Settings::resetOverrides();
    }
};

// The short date format of the workstation, always with four digits of year, so that a
// two-digit year never makes the picker guess the century.
TEST_F(DatePickerTest, ShowsTodayInTheShortDateFormatWithTheWholeYear)
{
    const struct
    {
        QLocale locale;
        const char *shown;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "15.03.2026"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/15/2026"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        Settings::setLocale(c.locale);
        DatePicker picker;
        EXPECT_TRUE(picker.calendarPopup());
        EXPECT_EQ(picker.date(), QDate(2026, 3, 15));
        EXPECT_EQ(picker.text(), c.shown);
        picker.setDate(QDate(1999, 12, 31));
        EXPECT_EQ(picker.dateText(), shortDateText(QDate(1999, 12, 31)));
    }
}

// What the operator types stands for a date in the short format's order; anything else is
// none, and the picker keeps its date.
TEST_F(DatePickerTest, TypedTextsAreReadInTheShortFormatsOrder)
{
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    const struct
    {
        const char *typed;
        QDate date;
    } cases[] = {
        {"15032026", QDate(2026, 3, 15)},
        {"15.03.2026", QDate(2026, 3, 15)},
        {"15.03.26", QDate(2026, 3, 15)},
        {"150326", QDate(2026, 3, 15)},
        {"1.3.2026", QDate(2026, 3, 1)},
        {"29.02.2028", QDate(2028, 2, 29)},
        {"31.02.2026", QDate()},
        {"15.13.26", QDate()},
        {"1503", QDate()},
        {"15.03", QDate()},
        {"15.03.202", QDate()},
        {"", QDate()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(DatePicker::parseTyped(c.typed), c.date);
    }
    Settings::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DatePicker::parseTyped("3/15/2026"), QDate(2026, 3, 15));

    // A text that is no date leaves the date as it was when typing ends.
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    DatePicker picker;
    picker.show();
    picker.setFocus();
    QTest::keyClicks(&picker, "3102");
    QTest::keyClick(&picker, Qt::Key_Return);
    EXPECT_EQ(picker.date(), QDate(2026, 3, 15));
    EXPECT_EQ(picker.text(), "15.03.2026");
}

} // namespace

// The calendar of a picker at the right edge of the screen opens on the screen.
TEST_F(DatePickerTest, TheCalendarOpensOnTheScreen)
{
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    QWidget window;
    const QRect screen = window.screen()->availableGeometry();
    window.setGeometry(screen.right() - 160, screen.top() + 40, 150, 60);
    DatePicker picker(&window);
    picker.setGeometry(10, 10, 130, 24);
    window.show();
    QApplication::processEvents();
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(picker.width() - 6, picker.height() / 2));
    QApplication::processEvents();
    QApplication::processEvents();
    QWidget *popup = picker.calendarWidget()->window();
    ASSERT_TRUE(popup->isVisible());
    const QRect shown = popup->frameGeometry();
    EXPECT_TRUE(screen.contains(shown))
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " on "
        << screen.width() << "x" << screen.height();
    popup->hide();
}
