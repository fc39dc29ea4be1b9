#include "obzor.h"

#include "cash/cashsums.h"
#include "core/engine/dataset.h"
#include "core/money.h"
#include "core/settings.h"
#include "reports/svodreport.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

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

// A column of a pass: an aggregate over the rows of a day, under its name and type.
struct Column
{
    QString sql;
    QString name;
    FieldType type;
};

// One statement over a table: the sums of each day of a span of days by one of its dates
// (and, for the goods, by goods card), every figure read from that date a column of its own.
struct Pass
{
    QString from; // the table as the cash desk's and the summary's texts name it
    QString date; // the date grouped by: "a.data"
    QString card; // a further grouping column, or empty
    QVector<Column> columns;
};

// The sum of the amounts of the rows that match the condition.
QString sumWhen(const QString &condition, const QString &amount)
{
    return QString("sum(case when %1 then %2 end)").arg(condition, amount);
}

// A cash desk query's sum, for a pass over its table by its date.
Column cashColumn(CashQuery which, const QString &name)
{
    const CashQueryDef &q = CashDesk::query(which);
    return {sumWhen(q.condition, q.amount), name, FieldType::Number};
}

// The goods that sold most: the sales that were neither gifts nor taken back, what the client
// paid for them in all (Summa + Avans).
const QString SoldGoods = "a.podarok=False and a.back=False";

// The four passes: the photo orders by the day paid and by the day taken, the sales the same.
QVector<Pass> passes()
{
    const CashQueryDef &foto = CashDesk::query(CashQuery::KassaFoto);
    const CashQueryDef &prod = CashDesk::query(CashQuery::KassaProd);
    Q_ASSERT(CashDesk::query(CashQuery::Back).from == prod.from &&
             CashDesk::query(CashQuery::Back).date == prod.date);
    QVector<Pass> all;
    all.append({foto.from, foto.date, QString(), {cashColumn(CashQuery::KassaFoto, "cash")}});
    all.append({"hisfoto a",
                "a.data",
                QString(),
                {cashColumn(CashQuery::FotoAvans, "prepaid"),
                 // The photo output report's count of the prints of the orders taken.
                 {"coalesce(sum(f9x13), 0) + coalesce(sum(f10x15), 0) + coalesce(sum(f13x18), 0) "
                  "+ coalesce(sum(f15x22), 0) + coalesce(sum(pasp), 0)",
                  "prints", FieldType::Integer},
                 {sumWhen(SvodReport::rowCondition("TPrint6"), StoredKopecksSql("a.cena")),
                  "cashless", FieldType::Number}}});
    all.append({prod.from,
                prod.date,
                QString(),
                {cashColumn(CashQuery::KassaProd, "cash"), cashColumn(CashQuery::Back, "back")}});
    all.append(
        {"prosklad a",
         "a.data",
         "a.kart",
         {cashColumn(CashQuery::ProdAvans, "prepaid"),
          {sumWhen(SvodReport::rowCondition("TProd7"), StoredKopecksSql("a.summa")), "cashless",
           FieldType::Number},
          {sumWhen(SoldGoods, "a.kol"), "kol", FieldType::Integer},
          {sumWhen(SoldGoods, StoredKopecksSql("a.summa") + " + " + StoredKopecksSql("a.avans")),
           "val", FieldType::Number},
          {"(select min(b.art) from sklad b where b.kart = a.kart)", "art", FieldType::Alpha}}});
    return all;
}

QStringList passSql(const Pass &p)
{
    QStringList columns{p.date + " dday"};
    if (!p.card.isEmpty())
        columns << p.card + " card";
    for (const Column &c : p.columns)
        columns << c.sql + " " + c.name;
    const QString group = p.card.isEmpty() ? p.date : p.date + ", " + p.card;
    return {"select " + columns.join(", "), "from " + p.from,
            "where " + p.date + " between :d1 and :d2", "group by " + group};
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

// The period with its points, every one still 0.
ObzorFigures emptyPeriod(const QDate &first, const QDate &last)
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
    return f;
}

struct Goods
{
    QString art;
    qint64 kol = 0;
    double value = 0;
};

// Reads the figures of the periods given (the first gets the ten goods; the second, when
// there is one, is the year before's).
void read(ObzorFigures &now, ObzorFigures *before)
{
    QVector<ObzorFigures *> periods;
    for (ObzorFigures *f : {&now, before})
        if (f && !f->points.isEmpty())
            periods << f;
    if (periods.isEmpty())
        return;
    // The spans of days read: one where the periods meet or overlap.
    QVector<QPair<QDate, QDate>> spans;
    for (const ObzorFigures *f : periods)
        spans.append({f->first, f->last});
    std::sort(spans.begin(), spans.end());
    if (spans.size() == 2 && spans[1].first <= spans[0].second.addDays(1)) {
        spans[0].second = std::max(spans[0].second, spans[1].second);
        spans.removeLast();
    }

    QHash<QString, Goods> goods;
    for (const Pass &pass : passes()) {
        Query q;
        q.setSql(passSql(pass));
        q.setForwardOnly(true);
        q.setFieldType("dday", FieldType::Date);
        for (const Column &c : pass.columns)
            q.setFieldType(c.name, c.type);
        for (const auto &span : spans) {
            q.close();
            for (int i = 0; i < q.paramCount(); ++i) {
                const QString name = q.paramName(i).toLower();
                q.setParam(i, name == "d1" ? span.first : span.second);
            }
            q.open();
            const auto field = [&q](const char *name) { return q.findField(name); };
            Field *day = field("dday"), *cash = field("cash"), *back = field("back"),
                  *prepaid = field("prepaid"), *cashless = field("cashless"),
                  *prints = field("prints"), *card = field("card"), *kol = field("kol"),
                  *val = field("val"), *art = field("art");
            for (; !q.eof(); q.next()) {
                const QDate d = day->asDate();
                for (ObzorFigures *f : periods) {
                    const int i = pointOf(*f, d);
                    if (i < 0)
                        continue;
                    ObzorPoint &p = f->points[i];
                    if (cash)
                        add(p.cash, 1, cash->asFloat());
                    if (back)
                        add(p.cash, -1, back->asFloat());
                    if (prepaid)
                        add(p.prepaid, 1, prepaid->asFloat());
                    if (cashless)
                        add(p.cashless, 1, cashless->asFloat());
                    if (prints)
                        p.prints += prints->asInteger();
                    if (f == &now && card && !art->isNull()) {
                        Goods &g = goods[card->asString()];
                        g.art = art->asString();
                        g.kol += kol->asInteger();
                        add(g.value, 1, val->asFloat());
                    }
                }
            }
        }
    }

    // What is still owed at each period's end, of the deals made in it, as the summary's
    // unpaid parts list them.
    for (ObzorFigures *f : periods)
        for (const char *part : {"TPrint2", "TProd2"}) {
            const bool photos = QString(part) == "TPrint2";
            Query q;
            q.setSql(QStringList{
                "select count(*) n, sum(" + StoredKopecksSql(photos ? "a.cena" : "a.summa") + ") s",
                photos ? "from hisfoto a" : "from prosklad a",
                QString("where a.%1 between :d1 and :d2 and ").arg(SvodReport::dayField(part)) +
                    SvodReport::rowCondition(part)});
            q.setForwardOnly(true);
            q.setFieldType("n", FieldType::Integer);
            q.setFieldType("s", FieldType::Number);
            SvodReport::setPeriod(&q, f->first, f->last);
            q.open();
            (photos ? f->unpaidOrders : f->unpaidSales) = q.fieldByName("n")->asInteger();
            (photos ? f->unpaidOrdersAmount : f->unpaidSalesAmount) =
                RoundMoney(q.fieldByName("s")->asFloat());
        }

    for (ObzorFigures *f : periods)
        for (const ObzorPoint &p : f->points) {
            f->total.cash = RoundMoney(f->total.cash + p.cash);
            f->total.prepaid = RoundMoney(f->total.prepaid + p.prepaid);
            f->total.cashless = RoundMoney(f->total.cashless + p.cashless);
            f->total.prints += p.prints;
        }

    // The ten of the highest value; of equal values, by name.
    QVector<Goods> ranked;
    for (const Goods &g : std::as_const(goods))
        if (g.kol != 0 || g.value != 0)
            ranked.append(g);
    std::sort(ranked.begin(), ranked.end(), [](const Goods &a, const Goods &b) {
        return a.value != b.value ? a.value > b.value : a.art < b.art;
    });
    for (int i = 0; i < ranked.size() && i < 10; ++i)
        now.topGoods.append({ranked[i].art, ranked[i].kol, ranked[i].value});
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
    ObzorFigures f = emptyPeriod(first, last);
    read(f, nullptr);
    return f;
}

ObzorPeriods figuresAndYearBefore(const QDate &first, const QDate &last)
{
    ObzorPeriods p{emptyPeriod(first, last), emptyPeriod(yearBefore(first), yearBefore(last))};
    if (!p.now.points.isEmpty())
        read(p.now, &p.yearBefore);
    return p;
}

} // namespace Obzor

} // namespace kadrix
