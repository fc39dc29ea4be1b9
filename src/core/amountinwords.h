#pragma once

#include <QString>

namespace kadrix {

enum class Gender { Masculine, Feminine };

// n from 0 to 999 in Russian words, each word followed by one space; empty for 0.
QString GroupInWords(int n, Gender gender);

// An amount (not negative, below 10^12) in roubles in words, then "руб. ", then the kopecks in
// figures and " коп.": 1234.56 gives "одна тысяча двести тридцать четыре руб. 56 коп.".
QString AmountInWords(double amount);

} // namespace kadrix
