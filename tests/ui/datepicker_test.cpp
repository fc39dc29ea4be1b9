#include "ui/datepicker.h"

#include "core/clock.h"
#include "core/settings.h"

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

} // namespace
