#include "sale.h"

#include "clients/countedwrite.h"
#include "clients/deposit.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/money.h"
#include "core/opnumber.h"
#include "core/sessionstate.h"

#include <algorithm>
#include <cmath>

namespace kadrix {

SaleAmounts PriceSale(int kol, double cenaPro, double procent, double avans, bool podarok)
{
    const double cena = RoundMoney(cenaPro);
    const qint64 price = Kopecks(kol * cena - kol * cena * procent);
    const qint64 advance = podarok ? 0 : Kopecks(avans);
    SaleAmounts a;
    a.price = price / 100.0;
    a.avans = advance / 100.0;
    a.summa = (price - advance) / 100.0;
    a.unused = std::max<qint64>(advance - std::max<qint64>(price, 0), 0) / 100.0;
    return a;
}

double SaleSumma(int kol, double cenaPro, double procent, double avans, bool podarok)
{
    return PriceSale(kol, cenaPro, procent, avans, podarok).summa;
}

bool IsFilm(const QString &kart)
{
    return kart.startsWith(QLatin1String("1/"));
}

QString PlainNumber(double value)
{
    return QString::number(value, 'g', 15);
}

double GiftLimit(const QString &znach, bool *ok)
{
    bool good = false;
    const double limit = znach.trimmed().toDouble(&good);
    good = good && std::isfinite(limit);
    if (ok)
        *ok = good;
    return good ? limit : 0;
}

QString SaleInputProblem(const SaleInput &input)
{
    if (input.kart.trimmed().isEmpty())
        return SaleText::NoGoods;
    if (input.kol <= 0)
        return SaleText::BadQuantity;
    if (!std::isfinite(input.avans) || input.avans < 0 || input.avans > 1e9)
        return SaleText::BadAvans;
    return {};
}

QVector<double> SplitAdvance(double avans, const QVector<double> &prices,
                             const QVector<bool> &gifts)
{
    QVector<double> out(prices.size(), 0.0);
    qint64 left = Kopecks(avans);
    int last = -1;
    for (int i = 0; i < prices.size(); ++i)
        if (!(i < gifts.size() && gifts[i]))
            last = i;
    for (int i = 0; i <= last && left > 0; ++i) {
        if (i < gifts.size() && gifts[i])
            continue;
        const qint64 take =
            i == last ? left : std::min(left, std::max<qint64>(Kopecks(prices[i]), 0));
        out[i] = take / 100.0;
        left -= take;
    }
    return out;
}

SaleResult RecordSale(const SaleInput &input)
{
    return RecordSales({input}).first();
}

QVector<SaleResult> RecordSales(const QVector<SaleInput> &lines)
{
    if (lines.isEmpty())
        throw Error(SaleText::NoGoods);
    for (const SaleInput &input : lines) {
        const QString problem = SaleInputProblem(input);
        if (!problem.isEmpty())
            throw Error(problem);
    }
    const SessionState &session = SessionState::current();
    const QDate today = Clock::today();
    const QTime now = Clock::time();
    const int kodkl = lines.first().kodkl;

    Transaction transaction;
    // Each line priced as a sale is, from the card and the discount as stored now.
    QVector<SaleAmounts> amounts;
    QVector<double> prices;
    QVector<bool> gifts;
    QVector<double> cenas;
    for (const SaleInput &input : lines) {
        QSqlQuery card =
            Database::exec("SELECT Kol, Cena_pro FROM sklad WHERE Kart = ?", {input.kart});
        if (!card.next())
            throw Error(QString("Товар с кодом %1 не найден на складе.").arg(input.kart));
        const double cenaPro = RoundMoney(card.value(1).toDouble());
        card.finish();
        double procent = 0;
        if (input.kbonus.isValid() && !input.kbonus.isNull())
            procent = Database::scalar("SELECT Procent FROM bonus WHERE Kbonus = ?", {input.kbonus})
                          .toDouble();
        const SaleAmounts a = PriceSale(input.kol, cenaPro, procent, 0, input.podarok);
        amounts.append(a);
        prices.append(a.price);
        gifts.append(input.podarok);
        cenas.append(cenaPro);
    }
    // The prepayment, used once in line order; the deposit gives it and takes back the part
    // no price used.
    const QVector<double> advances = SplitAdvance(lines.first().avans, prices, gifts);
    double taken = 0, unused = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const qint64 price = Kopecks(prices[i]), advance = Kopecks(advances[i]);
        amounts[i].avans = advance / 100.0;
        amounts[i].summa = (price - advance) / 100.0;
        amounts[i].unused = std::max<qint64>(advance - std::max<qint64>(price, 0), 0) / 100.0;
        taken += amounts[i].avans;
        unused += amounts[i].unused;
    }
    TakeAdvance(kodkl, RoundMoney(taken), RoundMoney(unused));

    QVector<SaleResult> results;
    int gift = 0;
    QVariant chek;
    for (int i = 0; i < lines.size(); ++i) {
        const SaleInput &input = lines[i];
        SaleResult result;
        result.cena = cenas[i];
        result.avans = amounts[i].avans;
        result.summa = amounts[i].summa;

        // The stock is checked by the statement that lowers it, so no other writer can slip a
        // sale in between; two lines of one card are checked together.
        QSqlQuery stock = WriteRow("sklad",
                                   QString("UPDATE sklad SET Kol = Kol - ?, Summa = %1 "
                                           "WHERE Kart = ? AND Kol >= ?")
                                       .arg(MoneySql("(Kol - ?) * Cena_pro")),
                                   {input.kol, input.kol, input.kart, input.kol}, 0);
        if (stock.numRowsAffected() < 1)
            throw Error(lines.size() == 1
                            ? QString(SaleText::StockExceeded)
                            : QString("%1 (товар %2)").arg(SaleText::StockExceeded, input.kart));

        // Films bring free developments.
        if (IsFilm(input.kart))
            WriteRow("klient",
                     "UPDATE klient SET Free_films = COALESCE(Free_films, 0) + ? WHERE Kodkl = ?",
                     {input.kol, kodkl}, 0);

        if (input.gift) {
            if (++gift > 1)
                throw Error(SaleText::NoGift);
            Table free("freeware.db");
            free.open();
            if (!free.locate("Datawork;Kodkl;Kodpres",
                             {today, kodkl, QStringLiteral("no_present")}))
                throw Error(SaleText::NoGift);
            free.edit();
            free.fieldByName("Kodpres")->setAsString(input.kart);
            free.post();
            free.close();
        }

        result.ko = NextOperationNumber();
        if (!chek.isValid())
            chek = result.ko;
        const QVariant paidDate = input.oplata ? QVariant(today) : QVariant();
        const QVariant paidTime = input.oplata ? QVariant(now) : QVariant();
        WriteRow("prosklad",
                 "INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Time, Cena, Kol, "
                 "Summa, Podarok, Kbonus, Avans, Dataopl, Timeopl, Back, Databack, Realis, Chek) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, FALSE, NULL, ?, ?)",
                 {kodkl, input.kart, result.ko, input.beznal, input.oplata,
                  Database::toStore(today),
                  Database::toStore(input.opened.isValid() ? input.opened : now), result.cena,
                  input.kol, result.summa, input.podarok, input.kbonus, result.avans,
                  Database::toStore(paidDate), Database::toStore(paidTime), input.realis, chek},
                 +1);
        // Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil
        WriteRow("hissklad",
                 "INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil) "
                 "VALUES (?, ?, 3, ?, ?, ?, ?, ?, ?)",
                 {result.ko, input.kart, input.kol, result.cena, Database::toStore(today),
                  Database::toStore(now), session.UserId, session.Kodfil},
                 +1);
        Journal::append(
            Journal::Sale, result.ko, result.summa,
            QString("Продажа %1 × %2, клиент %3").arg(input.kart).arg(input.kol).arg(kodkl));
        results.append(result);
    }
    transaction.commit();
    return results;
}

} // namespace kadrix
