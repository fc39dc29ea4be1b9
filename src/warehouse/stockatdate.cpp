#include "stockatdate.h"

#include "core/engine/dataset.h"
#include "core/store/database.h"
#include "core/store/dialect.h"

namespace kadrix {

namespace {

// The three parts of the stock-at-date rows, without their order; "union all" because the
// parts never repeat a row except for two cards of one code, and those must both count.
QStringList parts(const QString &p1, const QString &p2)
{
    return {"select a.kart kod,a.kol ostk, 1 prix , 1 rasx ",
            "from sklad a",
            "union all",
            "select b.kart kod,0 ostk, sum(kol) prix, 0 rasx",
            "from hissklad b",
            "where koper in (1,5) and data > :" + p1,
            "group by b.kart",
            "union all",
            "select b.kart kod,0 ostk, 0 prix, sum(kol) rasx",
            "from hissklad b",
            "where koper in (2,3,4) and data > :" + p2,
            "group by b.kart "};
}

} // namespace

QStringList StockAtDate::sql()
{
    QStringList lines = parts("d1", "d2");
    lines << "order by " + Database::dialect().columnByCode("kod");
    return lines;
}

QStringList StockAtDate::perCodeSql()
{
    // Both dates are the one parameter d1: the report takes the date once.
    QStringList lines = {"select v.kod kod,",
                         QString("(select max(%1) from sklad s where s.kart = v.kod) art,")
                             .arg(Database::dialect().byCode("s.art")),
                         "sum(v.ostk) - sum(v.prix) + sum(v.rasx) ost", "from ("};
    lines << parts("d1", "d1");
    lines << ") v"
          << "group by v.kod"
          << "order by " + Database::dialect().byCode("v.kod");
    return lines;
}

QVector<StockAtDate::Row> StockAtDate::compute(const QDate &date)
{
    Query q(perCodeSql().join('\n'));
    q.setFieldType("ost", FieldType::Integer);
    q.setParam("d1", date);
    q.open();
    QVector<Row> rows;
    const Field *kod = q.fieldByName("kod");
    const Field *art = q.fieldByName("art");
    const Field *ost = q.fieldByName("ost");
    for (q.first(); !q.eof(); q.next())
        rows.append({kod->asString(), art->asString(), ost->asInteger()});
    q.close();
    return rows;
}

} // namespace kadrix
