#include "tfmacc_prolayout.h"

#include "clients/invoicelayout.h"
#include "core/engine/dataset.h"

namespace kadrix {

QString TfmAcc_proLayout::caption()
{
    return "Счет за товар";
}

QString TfmAcc_proLayout::defaultTitle()
{
    return "СЧЕТ №";
}

QStringList TfmAcc_proLayout::sql()
{
    return {"select b.art, b.edizm, a.kol, a.cena, a.summa, c.klname, d.sumstr, d.nacc",
            "from prosklad a, sklad b, klient c, account d",
            "where a.kodkl=c.kodkl and a.kart=b.kart and a.oplata=False ",
            "and a.ko=d.ko and a.ko=:kk", "order by a.rowid"};
}

void TfmAcc_proLayout::buildLayout(Report &r, Query *qacc, Table *bankrek)
{
    ReportBand &detail = buildInvoiceLayout(r, qacc, bankrek, "SUM(QAcc.summa)");
    const double y = 2, pad = 1.5;
    const double *rule = InvoiceRules;
    detail.addSystemData(SystemData::DetailNumber, 0, y, rule[0]).alignCenter();
    detail.addField("QAcc.art", rule[0] + pad, y, rule[1] - rule[0] - 2 * pad).wrap();
    detail.addField("QAcc.edizm", rule[1] + pad, y, rule[2] - rule[1] - 2 * pad);
    detail.addField("QAcc.kol", rule[2] + pad, y, rule[3] - rule[2] - 2 * pad);
    detail.addField("QAcc.cena", rule[3] + pad, y, rule[4] - rule[3] - 2 * pad)
        .alignRight()
        .printMoney();
    detail.addField("QAcc.summa", rule[4] + pad, y, 190 - rule[4] - 2 * pad)
        .alignRight()
        .printMoney();
}

ReportEntry TfmAcc_proLayout::reportEntry()
{
    ReportEntry e;
    e.name = "TfmAcc_pro";
    e.caption = caption();
    e.parameters = {{"kk", FieldType::Integer, "operation number Ko of the goods sale"}};
    e.document = true;
    e.render = [](const QVariantHash &values, const QString &title) {
        Query query;
        query.setSql(sql());
        query.setParam("kk", values.value("kk"));
        Table bankrek("bankrek.db");
        Report report("TfmAcc_pro");
        buildLayout(report, &query, &bankrek);
        if (!title.isNull())
            report.setTitle(title);
        return report.render(); // opens the query for the run, forward-only
    };
    return e;
}

} // namespace kadrix
