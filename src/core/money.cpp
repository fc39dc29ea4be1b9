#include "money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kadrix {

namespace {

// The double as the decimal number of its first 15 significant digits: what a person typed
// or a product of such numbers meant, without the binary noise below it.
double decimal(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return std::strtod(text, nullptr);
}

} // namespace

double RoundDecimal(double value, int places)
{
    if (!std::isfinite(value) || places < 0 || places > 6 || std::fabs(value) >= 1e15)
        return value;
    double scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    const double rounded = std::round(decimal(decimal(value) * scale)) / scale;
    return rounded == 0 ? 0.0 : rounded;
}

qint64 Kopecks(double amount)
{
    if (!std::isfinite(amount))
        return 0;
    // Both steps read the decimal number: 1.005 × 100 is 100.49999999999999 as a double.
    return qint64(std::round(decimal(decimal(amount) * 100.0)));
}

double RoundMoney(double amount)
{
    if (!std::isfinite(amount))
        return amount;
    const double rounded = double(Kopecks(amount)) / 100.0;
    return rounded == 0 ? 0.0 : rounded; // never -0
}

QVariant RoundMoney(const QVariant &amount)
{
    if (!amount.isValid() || amount.isNull())
        return amount;
    bool ok = false;
    const double value = amount.toDouble(&ok);
    return ok ? QVariant(RoundMoney(value)) : amount;
}

QString MoneySql(const QString &expr)
{
    return QStringLiteral("CAST(ROUND(CAST((%1) AS NUMERIC), 2) AS DOUBLE PRECISION)").arg(expr);
}

QString StoredKopecksSql(const QString &expr)
{
    // k / 100.0 is the double nearest to k kopecks, and x * 100 rounds to k for such an x:
    // the test holds for exactly those amounts, for which ROUND(x, 2) gives x again. Most
    // prepayments are 0, which takes no rounding at all.
    return QStringLiteral("case when %1 = 0 or round(%1 * 100) / 100.0 = %1 then %1 else "
                          "round(cast(%1 as numeric), 2) end")
        .arg(expr);
}

bool IsMoneyField(const QString &table, const QString &field)
{
    return !(table.compare(QLatin1String("bonus"), Qt::CaseInsensitive) == 0 &&
             field.compare(QLatin1String("Procent"), Qt::CaseInsensitive) == 0);
}

QString MoneyDisplayText(double amount, const QLocale &locale)
{
    if (!std::isfinite(amount))
        return locale.toString(amount);
    const qint64 kopecks = Kopecks(amount);
    const qint64 whole = std::llabs(kopecks) / 100;
    QString roubles = QString::number(whole);
    for (qsizetype i = roubles.size() - 3; i > 0; i -= 3)
        roubles.insert(i, QChar(0x2009));
    return (kopecks < 0 ? "-" : "") + roubles + locale.decimalPoint() +
           QString::number(std::llabs(kopecks) % 100).rightJustified(2, '0');
}

} // namespace kadrix
