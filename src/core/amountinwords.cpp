#include "amountinwords.h"

#include "core/error.h"
#include "core/money.h"

#include <cmath>

namespace kadrix {

namespace {

const char *const Hundreds[] = {"",        "сто",      "двести",  "триста",    "четыреста",
                                "пятьсот", "шестьсот", "семьсот", "восемьсот", "девятьсот"};
const char *const Tens[] = {"",          "десять",     "двадцать",  "тридцать",    "сорок",
                            "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
const char *const UnitsMasculine[] = {"",     "один",  "два",  "три",    "четыре",
                                      "пять", "шесть", "семь", "восемь", "девять"};
const char *const UnitsFeminine[] = {"",     "одна",  "две",  "три",    "четыре",
                                     "пять", "шесть", "семь", "восемь", "девять"};
const char *const Teens[] = {
    "",           "одиннадцать", "двенадцать", "тринадцать",   "четырнадцать",
    "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};

// Rule A (миллиард, миллион) and rule B (тысяч): the ending by the count's last two digits.
QString ending(long long v, bool ruleB)
{
    const int r = int(v % 100);
    const int u = r % 10;
    if ((r >= 11 && r <= 19) || u == 0 || u >= 5)
        return ruleB ? " " : "ов ";
    if (u == 1)
        return ruleB ? "а " : " ";
    return ruleB ? "и " : "а ";
}

} // namespace

QString GroupInWords(int n, Gender gender)
{
    QString text;
    if (n <= 0 || n > 999)
        return text; // outside the word tables: nothing to say
    const int h = n / 100;
    if (h != 0)
        text += QString::fromUtf8(Hundreds[h]) + ' ';
    const int r = n % 100;
    if (r >= 11 && r <= 19)
        return text + QString::fromUtf8(Teens[r - 10]) + ' ';
    const int t = r / 10;
    if (t != 0)
        text += QString::fromUtf8(Tens[t]) + ' ';
    const int u = r % 10;
    if (u != 0)
        text +=
            QString::fromUtf8(gender == Gender::Masculine ? UnitsMasculine[u] : UnitsFeminine[u]) +
            ' ';
    return text;
}

QString AmountInWords(double x)
{
    if (!std::isfinite(x) || std::fabs(x) >= AmountInWordsLimit)
        throw Error(QString("Сумма %1 не может быть записана прописью: она должна быть "
                            "числом меньше триллиона по абсолютной величине.")
                        .arg(std::isfinite(x) ? QString::number(x, 'f', 2) : QString::number(x)));
    // Whole kopecks, rounded as amounts are stored: 115.2 held as 115.19999... is 20 kopecks.
    const qint64 all = Kopecks(x);
    QString text = all < 0 ? QStringLiteral("минус ") : QString();
    const long long kopecks = all < 0 ? -all : all;
    const long long whole = kopecks / 100;
    const long long b = whole / 1000000000LL;
    const long long d = whole % 1000000000LL;
    if (b != 0)
        text += GroupInWords(int(b), Gender::Masculine) + "миллиард" + ending(b, false);
    const long long m = d / 1000000;
    if (m != 0)
        text += GroupInWords(int(m), Gender::Masculine) + "миллион" + ending(m, false);
    const long long k = (d % 1000000) / 1000;
    if (k != 0)
        text += GroupInWords(int(k), Gender::Feminine) + "тысяч" + ending(k, true);
    const long long u = d % 1000;
    if (u != 0)
        text += GroupInWords(int(u), Gender::Masculine);
    text += "руб. ";
    text += QString("%1 коп.").arg(int(kopecks % 100), 2, 10, QChar('0'));
    return text;
}

} // namespace kadrix
