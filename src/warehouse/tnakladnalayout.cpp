#include "tnakladnalayout.h"

#include "core/engine/dataset.h"
#include "core/report/report.h"

namespace kadrix {

namespace {

// Columns of the waybill's table, mm from the band's left edge: №, name, unit, quantity,
// price, sum.
constexpr double Rules[] = {11, 96, 118, 138, 162};
constexpr double Width = 190;
constexpr double Pad = 1.5;

void addRules(ReportBand &band)
{
    for (double x : Rules)
        band.addVerticalLine(x);
}

} // namespace

QString TNakladnaLayout::caption()
{
    return "Накладная";
}

QString TNakladnaLayout::titlePrefix()
{
    return "НАКЛАДНАЯ № ";
}

QString TNakladnaLayout::title(const QString &number)
{
    return titlePrefix() + number;
}

QStringList TNakladnaLayout::sql()
{
    return {"select b.art, b.edizm, a.kol, a.cena, c.sumstr, c.prim, c.data",
            "from hissklad a, sklad b, nakladna c",
            "where a.kart=b.kart and a.ko=c.ko and c.nnak=:nn", "order by a.ko, a.rowid"};
}

void TNakladnaLayout::buildLayout(Report &r, Query *qnakl)
{
    r.setDataset(qnakl, "QNakl");
    r.setOrientation(QPageLayout::Portrait);
    r.setBaseFont(ReportFont{"Arial", 10});
    r.setTitle(titlePrefix());

    // Title: the report title; under it whom the goods are from (or for) and the date.
    ReportBand &title = r.addBand(BandKind::Title, 24);
    title.addSystemData(SystemData::ReportTitle, 0, 4, Width).alignCenter().bold();
    title.addLabel("Поставщик", 2, 14);
    title.addField("QNakl.prim", 23, 14, 110).bold();
    title.addLabel("От ", 140, 14);
    title.addField("QNakl.data", 146, 14, 42).bold();

    // The table: six columns between vertical rules.
    ReportBand &header = r.addBand(BandKind::ColumnHeader, 9, FrameAll);
    addRules(header);
    const double y = 2.5;
    header.addLabel("№", 0, y, Rules[0]).alignCenter().bold();
    header.addLabel("Название", Rules[0], y, Rules[1] - Rules[0]).alignCenter().bold();
    header.addLabel("Ед. изм.", Rules[1], y, Rules[2] - Rules[1]).alignCenter().bold();
    header.addLabel("К-во", Rules[2], y, Rules[3] - Rules[2]).alignCenter().bold();
    header.addLabel("Цена", Rules[3], y, Rules[4] - Rules[3]).alignCenter().bold();
    header.addLabel("Сумма", Rules[4], y, Width - Rules[4]).alignCenter().bold();

    // One line per history row; numbers as they are, without a mask.
    ReportBand &detail = r.addBand(BandKind::Detail, 7, FrameLeft | FrameRight | FrameBottom);
    addRules(detail);
    const double d = 1.5;
    detail.addSystemData(SystemData::DetailNumber, 0, d, Rules[0]).alignCenter();
    // A long name takes more lines of its column; the line grows with it.
    detail.addField("QNakl.art", Rules[0] + Pad, d, Rules[1] - Rules[0] - 2 * Pad).wrap();
    detail.addField("QNakl.edizm", Rules[1] + Pad, d, Rules[2] - Rules[1] - 2 * Pad);
    detail.addField("QNakl.kol", Rules[2] + Pad, d, Rules[3] - Rules[2] - 2 * Pad);
    detail.addField("QNakl.cena", Rules[3] + Pad, d, Rules[4] - Rules[3] - 2 * Pad).alignRight();
    detail.addExpression("QNakl.kol * QNakl.cena", Rules[4] + Pad, d, Width - Rules[4] - 2 * Pad)
        .alignRight();

    // Summary: the total of the printed lines, the stored words, the signatures. The rule of
    // 102 underscores is set a little under 10 pt so that it spans the page's width and no more.
    ReportBand &summary = r.addBand(BandKind::Summary, 50);
    summary.addLabel("Всего", 2, 3).bold();
    summary.addExpression("SUM(QNakl.kol * QNakl.cena)", 120, 3, Width - Pad - 120).alignRight();
    summary.addLabel("Прописью", 2, 10).bold();
    summary.addField("QNakl.sumstr", 23, 10, Width - Pad - 23).bold().italic().wrap();
    summary.addLabel(QString(102, '_'), 0, 18).size(9.4);
    summary.addLabel("Сдал_____________________", 2, 28);
    summary.addLabel("Принял_______________________", 100, 28, Width - Pad - 100).alignRight();
    summary.addLabel(QString(38, '_'), 2, 40);
    summary.addLabel("Напечатано программой Кадрикс", 2, 45).size(8);
}

ReportEntry TNakladnaLayout::reportEntry()
{
    ReportEntry e;
    e.name = "TNakladna";
    e.caption = caption();
    e.parameters = {{"nn", FieldType::Alpha, "waybill number Nnak, as typed on the waybill"}};
    e.document = true;
    e.render = [](const QVariantHash &values, const QString &titleText) {
        const QString number = values.value("nn").toString();
        Query query;
        query.setObjectName("QNakl");
        query.setSql(sql());
        query.setParam("nn", number);
        Report report("TNakladna");
        buildLayout(report, &query);
        report.setTitle(titleText.isNull() ? title(number) : titleText);
        return report.render(); // opens the query for the run, forward-only
    };
    return e;
}

} // namespace kadrix
