#include "tnakladnavozvlayout.h"

#include "core/engine/dataset.h"

namespace kadrix {

namespace {

// Columns of the waybill's table, mm from the band's left edge.
constexpr double Rules[] = {11, 85, 112, 134, 161};
constexpr double Width = 190;

void addRules(ReportBand &band)
{
    for (double x : Rules)
        band.addVerticalLine(x);
}

} // namespace

QString TNakladnaVozvLayout::caption()
{
    return "Накладная возврата";
}

QString TNakladnaVozvLayout::defaultTitle()
{
    return "НАКЛАДНА НА ПОВЕРНЕННЯ ТОВАРУ № ";
}

QStringList TNakladnaVozvLayout::sql()
{
    // The amount is what the customer paid for the goods and gets back (RefundOf): the amount
    // paid and the advance, nothing for a gift; the words stored with the waybill say the same.
    return {"select b.art, b.edizm, a.kol, a.cena,",
            "case when a.podarok = True then 0 else cast(round(cast((coalesce(a.summa, 0) + "
            "coalesce(a.avans, 0)) as numeric), 2) as double precision) end summa,",
            "c.klname, d.sumstr, d.nnak, d.data",
            "from prosklad a, sklad b, klient c, naklvozv d",
            "where a.kodkl=c.kodkl and a.kart=b.kart ",
            "and a.ko=d.ko and a.ko=:kod",
            "order by a.rowid"};
}

void TNakladnaVozvLayout::buildLayout(Report &r, Query *qnakl)
{
    r.setDataset(qnakl, "QNakl");
    r.setOrientation(QPageLayout::Portrait);
    r.setBaseFont(ReportFont{"Arial", 10});
    r.setTitle(defaultTitle());

    // Title: the title and the waybill's number, then whom it is from and its date.
    ReportBand &title = r.addBand(BandKind::Title, 28);
    title.addSystemData(SystemData::ReportTitle, 47, 4, 87).alignCenter().bold();
    title.addField("QNakl.nnak", 140, 4, 40).bold();
    title.addLabel("От кого", 2, 17);
    title.addField("QNakl.klname", 18, 17, 108).bold();
    title.addLabel("От", 129, 17);
    title.addField("QNakl.data", 135, 17, 50).bold();

    // The table: six columns between vertical rules.
    ReportBand &header = r.addBand(BandKind::ColumnHeader, 11, FrameAll);
    addRules(header);
    const double y = 3.5;
    header.addLabel("№", 0, y, Rules[0]).alignCenter().bold();
    header.addLabel("Название", Rules[0], y, Rules[1] - Rules[0]).alignCenter().bold();
    header.addLabel("Ед. изм.", Rules[1], y, Rules[2] - Rules[1]).alignCenter().bold();
    header.addLabel("К-во", Rules[2], y, Rules[3] - Rules[2]).alignCenter().bold();
    header.addLabel("Цена", Rules[3], y, Rules[4] - Rules[3]).alignCenter().bold();
    header.addLabel("Сумма", Rules[4], y, Width - Rules[4]).alignCenter().bold();

    ReportBand &detail = r.addBand(BandKind::Detail, 11, FrameLeft | FrameRight | FrameBottom);
    addRules(detail);
    const double d = 2.5, pad = 1.5;
    detail.addSystemData(SystemData::DetailNumber, 0, d, Rules[0]).alignCenter();
    // Long goods names break into a second line instead of running over the next column.
    detail.addField("QNakl.art", Rules[0] + pad, d, Rules[1] - Rules[0] - 2 * pad).wrap();
    detail.addField("QNakl.edizm", Rules[1] + pad, d, Rules[2] - Rules[1] - 2 * pad);
    detail.addField("QNakl.kol", Rules[2] + pad, d, Rules[3] - Rules[2] - 2 * pad);
    detail.addField("QNakl.cena", Rules[3] + pad, d, Rules[4] - Rules[3] - 2 * pad).alignRight();
    detail.addField("QNakl.summa", Rules[4] + pad, d, Width - Rules[4] - 2 * pad).alignRight();

    // Summary: the total, the amount in words stored with the waybill, the signatures.
    ReportBand &summary = r.addBand(BandKind::Summary, 65, FrameAll);
    summary.addLabel("Всего", 2, 3).bold();
    summary.addExpression("SUM(QNakl.summa)", 120, 3, Width - pad - 120).alignRight();
    summary.addLabel("Прописью", 2, 10).bold();
    summary.addField("QNakl.sumstr", 23, 10, Width - pad - 23).bold().italic().wrap();
    summary.addLabel(QString(94, '_'), 2, 20);
    summary.addLabel("Сдал_____________________", 2, 32);
    summary.addLabel("Принял_______________________", 100, 32, Width - pad - 100).alignRight();
    summary.addLabel("______________________________________", 2, 48);
    summary.addLabel("Напечатано программой Кадрикс", 2, 53).size(8);
}

ReportEntry TNakladnaVozvLayout::reportEntry()
{
    ReportEntry e;
    e.name = "TNakladnaVozv";
    e.caption = caption();
    e.parameters = {{"kod", FieldType::Integer, "operation number Ko of the returned sale"}};
    e.document = true;
    e.render = [](const QVariantHash &values, const QString &title) {
        Query query;
        query.setObjectName("QNakl");
        query.setSql(sql());
        query.setParam("kod", values.value("kod"));
        Report report("TNakladnaVozv");
        buildLayout(report, &query);
        if (!title.isNull())
            report.setTitle(title);
        return report.render(); // opens the query for the run, forward-only
    };
    return e;
}

} // namespace kadrix
