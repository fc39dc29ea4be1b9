#include "obzor.h"

#include "core/engine/dataset.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/money.h"
#include "core/settings.h"
#include "reports/svodreport.h"

#include <QHash>
#include <QLocale>

namespace kadrix {

double ObzorPoint::takings() const
{
    return RoundMoney(cash + prepaid + cashless);
}

double ObzorPoint::gross() const
{
    return RoundMoney(cash + prepaid);
}

namespace Obzor {

namespace {

// An amount rounded to kopecks in the query, as the cash desk sums it.
QString kopecks(const QString &field)
{
    return QString("round(cast(%1 as numeric), 2)").arg(field);
}

// The cash desk's selections, for every day of a period at once: the day, and the sum the
// cash desk takes for it. The sign says whether the sum adds to or is taken from the figure.
struct DaySum
{
    enum Figure { Cash, Prepaid, Cashless } figure;
    double sign;
    QStringList sql; // columns "dday" and "kass"; parameters d1, d2 (d3: the last date)
};

QVector<DaySum> daySums()
{
    const QString period = " between :d1 and :d2";
    QVector<DaySum> sums = {
        // QKassaFoto
        {DaySum::Cash,
         1,
         {"select a.dataopl dday, sum(" + kopecks("a.cena") + ") kass", "from hisfoto a",
          "where a.oplata=True and a.beznal=False and a.free=False and a.realis=False and "
          "a.dataopl" +
              period,
          "group by a.dataopl"}},
        // QKassaProd
        {DaySum::Cash,
         1,
         {"select b.dataopl dday, sum(" + kopecks("b.summa") + ") kass", "from prosklad b",
          "where b.oplata=True and b.realis=False and b.beznal=False and b.podarok=False and "
          "b.dataopl" +
              period,
          "group by b.dataopl"}},
        // QBack: sold and taken back the same day
        {DaySum::Cash,
         -1,
         {"select b.dataopl dday, sum(" + kopecks("b.summa") + ") kass", "from prosklad b",
          "where b.oplata=True and b.realis=False and b.beznal=False and b.podarok=False and "
          "b.dataopl" +
              period + " and b.dataopl=b.databack",
          "group by b.dataopl"}},
        // QFotoAvans
        {DaySum::Prepaid,
         1,
         {"select data dday, sum(" + kopecks("avans") + ") kass", "from hisfoto",
          "where beznal=False and free=False and realis=False and data" + period, "group by data"}},
        // QProdAvans
        {DaySum::Prepaid,
         1,
         {"select data dday, sum(" + kopecks("avans") + ") kass", "from prosklad",
          "where beznal=False and realis=False and podarok=False and data" + period,
          "group by data"}},
    };
    // The summary report's cashless parts, as they list them.
    for (const char *part : {"TPrint6", "TProd7"}) {
        const QString amount = QString(part) == "TPrint6" ? "q.cena" : "q.summa";
        sums.append({DaySum::Cashless, 1,
                     QStringList{"select q.data dday, sum(" + kopecks(amount) + ") kass from ("} +
                         SvodReport::sql(part) + QStringList{") q", "group by q.data"}});
    }
    return sums;
}

Query &prepared(Query &q, const QStringList &sql, const QDate &first, const QDate &last)
{
    q.setSql(sql);
    q.setForwardOnly(true);
    SvodReport::setPeriod(&q, first, last);
    return q;
}

// The index of a day's point.
int pointOf(const ObzorFigures &f, const QDate &day)
{
    if (!day.isValid() || day < f.first || day > f.last)
        return -1;
    if (!f.byMonth)
        return int(f.first.daysTo(day));
    return (day.year() - f.first.year()) * 12 + day.month() - f.first.month();
}

void add(double &to, double sign, double amount)
{
    to = RoundMoney(to + sign * RoundMoney(amount));
}

} // namespace

bool byMonth(const QDate &first, const QDate &last)
{
    return first.daysTo(last) >= 62;
}

QDate yearBefore(const QDate &date)
{
    return date.addYears(-1);
}

QString periodText(const QDate &first, const QDate &last)
{
    const QLocale russian(QLocale::Russian);
    if (first.day() == 1 && last == first.addMonths(1).addDays(-1))
        return russian.standaloneMonthName(first.month(), QLocale::LongFormat).toLower() + " " +
               QString::number(first.year());
    if (first.day() == 1 && first.month() == 1 && last == QDate(first.year(), 12, 31))
        return QString("%1 год").arg(first.year());
    return shortDateText(first) + " – " + shortDateText(last);
}

ObzorFigures figures(const QDate &first, const QDate &last)
{
    ObzorFigures f;
    f.first = first;
    f.last = last;
    f.total.first = first;
    f.total.last = last;
    if (!first.isValid() || !last.isValid() || first > last)
        return f;
    f.byMonth = byMonth(first, last);
    for (QDate d = first; d <= last;) {
        ObzorPoint p;
        p.first = d;
        p.last =
            f.byMonth ? std::min(last, QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1)) : d;
        f.points.append(p);
        d = p.last.addDays(1);
    }

    // Money: each day's sums as the cash desk and the summary report take them.
    for (const DaySum &s : daySums()) {
        Query q;
        prepared(q, s.sql, first, last);
        q.setFieldType("dday", FieldType::Date);
        q.setFieldType("kass", FieldType::Number);
        q.open();
        for (; !q.eof(); q.next()) {
            const int i = pointOf(f, q.fieldByName("dday")->asDate());
            if (i < 0)
                continue;
            ObzorPoint &p = f.points[i];
            const double amount = q.fieldByName("kass")->asFloat();
            add(s.figure == DaySum::Cash      ? p.cash
                : s.figure == DaySum::Prepaid ? p.prepaid
                                              : p.cashless,
                s.sign, amount);
        }
    }

    // Prints: the photo output report's count of the orders taken in the period.
    {
        Query q;
        prepared(q,
                 {"select data dday, coalesce(sum(f9x13), 0) + coalesce(sum(f10x15), 0) + "
                  "coalesce(sum(f13x18), 0) + coalesce(sum(f15x22), 0) + coalesce(sum(pasp), 0) k",
                  "from hisfoto", "where data between :d1 and :d2", "group by data"},
                 first, last);
        q.setFieldType("dday", FieldType::Date);
        q.setFieldType("k", FieldType::Integer);
        q.open();
        for (; !q.eof(); q.next()) {
            const int i = pointOf(f, q.fieldByName("dday")->asDate());
            if (i >= 0)
                f.points[i].prints += q.fieldByName("k")->asInteger();
        }
    }
    for (const ObzorPoint &p : f.points) {
        f.total.cash = RoundMoney(f.total.cash + p.cash);
        f.total.prepaid = RoundMoney(f.total.prepaid + p.prepaid);
        f.total.cashless = RoundMoney(f.total.cashless + p.cashless);
        f.total.prints += p.prints;
    }

    // The goods that sold most: the sales summed by goods card first, the names joined to the
    // ten (a join per sale would cost a lookup for each of a year's sales).
    {
        Query q;
        prepared(q,
                 {"select b.art, t.kol, t.val from (",
                  "select a.kart, sum(a.kol) kol, sum(" + kopecks("a.summa") + " + " +
                      kopecks("a.avans") + ") val",
                  "from prosklad a",
                  "where a.podarok=False and a.back=False and a.data between :d1 and :d2",
                  "group by a.kart) t, sklad b", "where t.kart=b.kart",
                  "order by t.val desc, " + Database::dialect().byCode("b.art"), "limit 10"},
                 first, last);
        q.setFieldType("kol", FieldType::Integer);
        q.setFieldType("val", FieldType::Number);
        q.open();
        for (; !q.eof(); q.next())
            f.topGoods.append({q.fieldByName("art")->asString(), q.fieldByName("kol")->asInteger(),
                               RoundMoney(q.fieldByName("val")->asFloat())});
    }

    // What is still owed, as the summary report's unpaid parts list it.
    for (const char *part : {"TPrint2", "TProd2"}) {
        const bool photos = QString(part) == "TPrint2";
        Query q;
        prepared(q,
                 QStringList{"select count(*) n, sum(" + kopecks(photos ? "q.cena" : "q.summa") +
                             ") s from ("} +
                     SvodReport::sql(part) + QStringList{") q"},
                 first, last);
        q.setFieldType("n", FieldType::Integer);
        q.setFieldType("s", FieldType::Number);
        q.open();
        const int n = q.isEmpty() ? 0 : q.fieldByName("n")->asInteger();
        const double s = q.isEmpty() ? 0 : RoundMoney(q.fieldByName("s")->asFloat());
        (photos ? f.unpaidOrders : f.unpaidSales) = n;
        (photos ? f.unpaidOrdersAmount : f.unpaidSalesAmount) = s;
    }
    return f;
}

} // namespace Obzor

} // namespace kadrix
