#include "taccountlayout.h"

#include "clients/invoicelayout.h"
#include "core/engine/dataset.h"

namespace kadrix {

namespace {

constexpr double Width = 190;
constexpr double Pad = 1.5;

} // namespace

QString TAccountLayout::caption()
{
    return "Счет за фото";
}

QString TAccountLayout::defaultTitle()
{
    return "СЧЕТ №";
}

QStringList TAccountLayout::sql()
{
    return {"select b.f9x13, b.f10x15, b.f13x18, b.f15x22, b.projavka,",
            "a.f9x13 k913, a.f10x15 k1015, a.f13x18 k1318, a.f15x22 k1522, ",
            "a.cena, c.klname, d.sumstr, d.nacc",
            "from hisfoto a, ttfoto b, klient c, account d",
            "where a.kodkl=c.kodkl and a.kodtarif=b.kodtarif and a.oplata=False ",
            "and a.ko=d.ko and a.ko=:oper"};
}

void TAccountLayout::buildLayout(Report &r, Query *qacc, Table *bankrek)
{
    ReportBand &detail = buildInvoiceLayout(r, qacc, bankrek, "SUM(QAcc.cena)");
    // One line per order: its number, the unit and the order's amount. The tariff's prices
    // and the print counts the query also reads are not printed.
    const double y = 2;
    detail.addSystemData(SystemData::DetailNumber, 0, y, InvoiceRules[0]).alignCenter();
    detail.addLabel("шт.", InvoiceRules[1] + Pad, y);
    detail.addField("QAcc.cena", InvoiceRules[4] + Pad, y, Width - InvoiceRules[4] - 2 * Pad)
        .alignRight()
        .printMoney();
}

ReportEntry TAccountLayout::reportEntry()
{
    ReportEntry e;
    e.name = "TAccount";
    e.caption = caption();
    e.parameters = {{"oper", FieldType::Integer, "operation number Ko of the photo order"}};
    e.document = true;
    e.render = [](const QVariantHash &values, const QString &title) {
        Query query;
        query.setSql(sql());
        query.setParam("oper", values.value("oper"));
        Table bankrek("bankrek.db");
        Report report("TAccount");
        buildLayout(report, &query, &bankrek);
        if (!title.isNull())
            report.setTitle(title);
        return report.render(); // opens the query for the run, forward-only
    };
    return e;
}

} // namespace kadrix
