#pragma once

#include <QString>

namespace kadrix {

enum class Gender { Masculine, Feminine };

// n from 0 to 999 in Russian words, each word followed by one space; empty for 0 (and for any
// n outside 1 to 999, which the word tables do not hold).
QString GroupInWords(int n, Gender gender);

// Amounts that can be written in words lie strictly between minus and plus a trillion.
constexpr double AmountInWordsLimit = 1e12;

// An amount in roubles in words, then "руб. ", then the kopecks in two figures and " коп.":
// 1234.56 gives "одна тысяча двести тридцать четыре руб. 56 коп.", 40 gives "сорок руб. 00
// коп.", -205 gives "минус двести пять руб. 00 коп.". The amount is first rounded to whole
// kopecks as amounts are stored (money.h). Infinity, NaN and amounts of a trillion or more
// either way raise Error with a message that says so.
QString AmountInWords(double amount);

} // namespace kadrix
