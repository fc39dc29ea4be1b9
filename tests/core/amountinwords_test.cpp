#include "core/amountinwords.h"

#include <gtest/gtest.h>

using namespace kadrix;

struct AmountCase
{
    double amount;
    const char *text;
};

class AmountInWordsTest : public ::testing::TestWithParam<AmountCase>
{
};

TEST_P(AmountInWordsTest, GivesTheText)
{
    EXPECT_EQ(AmountInWords(GetParam().amount).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AmountInWordsTest,
    ::testing::Values(AmountCase{0, "руб. 0 коп."}, AmountCase{0.05, "руб. 5 коп."},
                      AmountCase{21, "двадцать один руб. 0 коп."},
                      AmountCase{115.2, "сто пятнадцать руб. 20 коп."},
                      AmountCase{1234.56, "одна тысяча двести тридцать четыре руб. 56 коп."},
                      AmountCase{2000, "две тысячи руб. 0 коп."},
                      AmountCase{11000, "одиннадцать тысяч руб. 0 коп."},
                      AmountCase{21000, "двадцать одна тысяча руб. 0 коп."},
                      AmountCase{5000000, "пять миллионов руб. 0 коп."},
                      AmountCase{22000000, "двадцать два миллиона руб. 0 коп."},
                      AmountCase{3000000000.0, "три миллиарда руб. 0 коп."},
                      // Ten, the teens inside larger groups, and a milliard with the rest.
                      AmountCase{10, "десять руб. 0 коп."},
                      AmountCase{1000001001, "один миллиард одна тысяча один руб. 0 коп."},
                      AmountCase{912345.99, "девятьсот двенадцать тысяч триста сорок пять руб. "
                                            "99 коп."}));

TEST(AmountInWords, FractionIsRoundedNotCut)
{
    // 115.2 is held slightly off in binary; 0.29 * 100 is 28.999...
    EXPECT_EQ(AmountInWords(115.19999999999).toStdString(), "сто пятнадцать руб. 20 коп.");
    EXPECT_EQ(AmountInWords(0.29).toStdString(), "руб. 29 коп.");
}

TEST(GroupInWords, GendersAndTrailingSpaces)
{
    EXPECT_EQ(GroupInWords(0, Gender::Masculine).toStdString(), "");
    EXPECT_EQ(GroupInWords(2, Gender::Feminine).toStdString(), "две ");
    EXPECT_EQ(GroupInWords(212, Gender::Masculine).toStdString(), "двести двенадцать ");
    EXPECT_EQ(GroupInWords(101, Gender::Feminine).toStdString(), "сто одна ");
}
