#include "cashsums.h"

#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/money.h"
#include "core/settings.h"

namespace kadrix {

double CashSums::gross() const
{
    return RoundMoney(foto + prod + fotoAvans + prodAvans - back);
}

double CashSums::cash() const
{
    return RoundMoney(foto + prod + fotoAvans + prodAvans - rasx - vozv);
}

namespace CashDesk {

namespace {

CashQueryDef def(CashQuery which, const QString &name, const QString &from, const QString &amount,
                 const QString &condition, const QString &date, const QString &param,
                 const QString &column)
{
    CashQueryDef d{which, name, from, amount, condition, date, param, column, {}};
    d.sql =
        QStringList{QString("select sum(%1) %2").arg(amount, column), "from " + from,
                    QString("where %1%2 = :%3")
                        .arg(condition.isEmpty() ? QString() : condition + " and ", date, param)};
    return d;
}

} // namespace

const std::array<CashQueryDef, CashQueryCount> &queries()
{
    const auto k = [](const char *field) { return StoredKopecksSql(field); };
    static const std::array<CashQueryDef, CashQueryCount> all = {{
        def(CashQuery::KassaFoto, "QKassaFoto", "hisfoto a", k("a.cena"),
            "a.oplata=True and a.beznal=False and a.free=False and a.realis=False", "a.dataopl",
            "d1", "kass"),
        def(CashQuery::KassaProd, "QKassaProd", "prosklad b", k("b.summa"),
            "b.oplata=True and b.realis=False and b.beznal=False and b.podarok=False", "b.dataopl",
            "d1", "kass"),
        def(CashQuery::KassaRasx, "QKassaRasx", "rasxkass", k("summa"), QString(), "data", "d",
            "sss"),
        def(CashQuery::FotoAvans, "QFotoAvans", "hisfoto", k("avans"),
            "beznal=False and free=False and realis=False", "data", "d1", "kass"),
        def(CashQuery::ProdAvans, "QProdAvans", "prosklad", k("avans"),
            "beznal=False and realis=False and podarok=False", "data", "d1", "kass"),
        def(CashQuery::KassaVozv, "QKassaVozv", "prosklad b",
            "case when b.summa > 0 then " + k("b.summa") + " else 0 end",
            "b.back=True and b.podarok=False and b.beznal=False and b.realis=False", "b.databack",
            "d1", "vozv"),
        def(CashQuery::Back, "QBack", "prosklad b", k("b.summa"),
            "b.oplata=True and b.realis=False and b.beznal=False and b.podarok=False and "
            "b.dataopl=b.databack",
            "b.dataopl", "d1", "kass"),
    }};
    return all;
}

const CashQueryDef &query(CashQuery which)
{
    return queries()[size_t(which)];
}

void prepare(Query &q, CashQuery which)
{
    const CashQueryDef &def = query(which);
    q.close();
    q.setSql(def.sql);
    q.setFieldType(def.column, FieldType::Number);
}

void run(Query &q, CashQuery which, const QDate &day)
{
    q.close();
    q.setParam(query(which).param, day);
    q.open();
}

CashSums read(const std::array<Query *, CashQueryCount> &opened)
{
    double v[CashQueryCount] = {};
    for (int i = 0; i < CashQueryCount; ++i) {
        Query *q = opened[size_t(i)];
        if (!q || !q->isOpen())
            throw Error(QString("%1 is not open").arg(queries()[size_t(i)].name));
        // A sum over no rows is Null: counted as 0.
        v[i] =
            q->isEmpty() ? 0 : RoundMoney(q->fieldByName(queries()[size_t(i)].column)->asFloat());
    }
    CashSums s;
    s.foto = v[int(CashQuery::KassaFoto)];
    s.prod = v[int(CashQuery::KassaProd)];
    s.rasx = v[int(CashQuery::KassaRasx)];
    s.fotoAvans = v[int(CashQuery::FotoAvans)];
    s.prodAvans = v[int(CashQuery::ProdAvans)];
    s.vozv = v[int(CashQuery::KassaVozv)];
    s.back = v[int(CashQuery::Back)];
    return s;
}

CashSums sums(const QDate &day)
{
    std::array<Query, CashQueryCount> qs;
    std::array<Query *, CashQueryCount> opened{};
    for (int i = 0; i < CashQueryCount; ++i) {
        const CashQuery which = queries()[size_t(i)].which;
        prepare(qs[size_t(i)], which);
        run(qs[size_t(i)], which, day);
        opened[size_t(i)] = &qs[size_t(i)];
    }
    return read(opened);
}

QString resultText(double value)
{
    // A day whose refunds equal its takings gives 0, never "-0".
    const double kopecks = RoundMoney(value);
    return generalNumberText(kopecks == 0 ? 0.0 : kopecks);
}

QString initialResultText()
{
    return QString("0") + Settings::locale().decimalPoint() + "00";
}

} // namespace CashDesk

} // namespace kadrix
