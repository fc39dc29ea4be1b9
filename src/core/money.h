#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace kadrix {

// Amounts of money are doubles (the data model's float fields) that hold whole kopecks: every
// amount is rounded to the kopeck when it is computed for storing, and every sum of stored
// amounts is rounded once more, so that the sum of 0.1 and 0.2 reads 0.3 and not
// 0.30000000000000004. The rounding reads an amount as the decimal number it was written as
// (its first 15 significant digits) and rounds a half away from zero: 369.575 gives 369.58 and
// -0.005 gives -0.01, although neither is held exactly as a double. The stores round the same
// way (MoneySql), so a sum taken by SQL and one taken here agree.

// The amount in whole kopecks. Not finite: 0.
qint64 Kopecks(double amount);

// The amount rounded to whole kopecks; infinity and NaN are returned as they are (the callers
// refuse them with their own messages).
double RoundMoney(double amount);

// The value rounded to places decimals (0 to 6) as RoundMoney rounds to two: the decimal
// number it was written as, a half away from zero. Every display of a number with a fixed count
// of decimals ("###0.00") rounds so, and shows an amount as it is stored.
double RoundDecimal(double value, int places);

// A stored amount rounded as RoundMoney does; an empty value stays empty.
QVariant RoundMoney(const QVariant &amount);

// An SQL expression that rounds the expression expr to whole kopecks as RoundMoney does, on
// either store (the server rounds a numeric half away from zero; SQLite rounds the decimal
// text of the double), typed as the stores' double as the amounts are. Sums of amounts stored
// before amounts were rounded are taken over it: SUM(MoneySql("summa")).
QString MoneySql(const QString &expr);

// An SQL expression of a stored amount in whole kopecks, for summing it as the cash desk and
// the reports sum amounts: ROUND(CAST(expr AS NUMERIC), 2) on either store, the type of the
// amount as the stores' double, and cheap for the amounts stored since amounts are rounded: one
// that already is a whole number of kopecks (the double nearest to one) is taken as it is, and
// only another is rounded. expr is a column or an expression without side effects (it is read
// several times); Null stays Null.
QString StoredKopecksSql(const QString &expr);

// An amount as people read it on screen and paper wherever no other form is laid down: rounded
// to the kopeck as RoundMoney rounds, two decimals after the locale's decimal point, the roubles
// grouped in threes by a thin space (U+2009): 1 234 567,50. An amount that rounds to nothing is
// "0,00", never "-0,00". Not finite: the locale's own text. Machine-read output (CSV) keeps the
// plain form; this is for display only.
QString MoneyDisplayText(double amount, const QLocale &locale);

// The report engine's mask for that form: a field or expression with it prints
// MoneyDisplayText, and its CSV cell is the plain "0.00" form as with "###0.00".
inline constexpr const char *MoneyMask = "#,##0.00";

// Whether a float field of the schema holds money (every one but the discount fraction
// bonus.Procent): those are rounded to kopecks when a table posts them.
bool IsMoneyField(const QString &table, const QString &field);

} // namespace kadrix
