#include "core/amountinwords.h"
#include "core/error.h"

#include <limits>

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
    ::testing::Values(AmountCase{0, "руб. 00 коп."}, AmountCase{0.05, "руб. 05 коп."},
                      AmountCase{21, "двадцать один руб. 00 коп."},
                      AmountCase{115.2, "сто пятнадцать руб. 20 коп."},
                      AmountCase{1234.56, "одна тысяча двести тридцать четыре руб. 56 коп."},
                      AmountCase{2000, "две тысячи руб. 00 коп."},
                      AmountCase{11000, "одиннадцать тысяч руб. 00 коп."},
                      AmountCase{21000, "двадцать одна тысяча руб. 00 коп."},
                      AmountCase{5000000, "пять миллионов руб. 00 коп."},
                      AmountCase{22000000, "двадцать два миллиона руб. 00 коп."},
                      AmountCase{3000000000.0, "три миллиарда руб. 00 коп."},
                      // Ten, the teens inside larger groups, and a milliard with the rest.
                      AmountCase{10, "десять руб. 00 коп."},
                      AmountCase{1000001001, "один миллиард одна тысяча один руб. 00 коп."},
                      AmountCase{912345.99, "девятьсот двенадцать тысяч триста сорок пять руб. "
                                            "99 коп."},
                      AmountCase{40, "сорок руб. 00 коп."},
                      // Negative amounts: the word tables are read for the absolute value.
                      AmountCase{-205, "минус двести пять руб. 00 коп."},
                      AmountCase{-72, "минус семьдесят два руб. 00 коп."},
                      AmountCase{-265.8, "минус двести шестьдесят пять руб. 80 коп."},
                      AmountCase{-0.004, "руб. 00 коп."},
                      // Kopecks round as amounts are stored: a half away from zero, and up to
                      // the next rouble.
                      AmountCase{369.575, "триста шестьдесят девять руб. 58 коп."},
                      AmountCase{0.995, "один руб. 00 коп."},
                      AmountCase{999999999999.99, "девятьсот девяносто девять миллиардов "
                                                  "девятьсот девяносто девять миллионов девятьсот "
                                                  "девяносто девять тысяч девятьсот девяносто "
                                                  "девять руб. 99 коп."}));

TEST(AmountInWords, RefusesWhatHasNoWords)
{
    for (double amount :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN(), 1e12, -1e12, 1e300}) {
        try {
            AmountInWords(amount);
            ADD_FAILURE() << "accepted " << amount;
        } catch (const Error &e) {
            EXPECT_TRUE(QString(e.what()).contains("не может быть записана прописью")) << e.what();
        }
    }
}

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
    for (int outside : {-72, -1, 1000, 1 << 30})
        EXPECT_EQ(GroupInWords(outside, Gender::Masculine).toStdString(), "") << outside;
}
