#include "tskladostlayout.h"

#include "core/engine/dataset.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/report/report.h"

namespace kadrix {

namespace {

constexpr double Width = 190;

// Columns, mm from the band's left edge: left edge and width.
struct Column
{
    double x, width;
};
constexpr Column Number{0, 8}, Code{9, 21}, Name{32, 82}, Unit{115, 14}, Quantity{129, 14},
    Price{144, 20}, Sum{165, 25};

} // namespace

QString TSkladOstLayout::caption()
{
    return "Остатки по складу";
}

QStringList TSkladOstLayout::sql()
{
    return {"select kart, art, edizm, kol, cena_pro, summa from sklad",
            QString("order by %1, %2, rowid")
                .arg(Database::dialect().byCode("art"), Database::dialect().byCode("kart"))};
}

void TSkladOstLayout::buildLayout(Report &r, Query *query1)
{
    r.setDataset(query1, "Query1");
    r.setOrientation(QPageLayout::Portrait);
    r.setBaseFont(ReportFont{"Arial", 10});
    r.setTitle(caption());

    // Title: the heading with the moment the list was printed, and a rule under it.
    ReportBand &title = r.addBand(BandKind::Title, 12);
    title.addLabel("Остатки по складу на ", 2, 3).size(12).italic();
    title.addSystemData(SystemData::Date, 52, 3.6, 24);
    title.addSystemData(SystemData::Time, 77, 3.6, 20);
    title.addHorizontalLine(0, 11, Width);

    ReportBand &header = r.addBand(BandKind::ColumnHeader, 7, FrameBottom);
    const double y = 1.5;
    header.addLabel("№", Number.x, y, Number.width).alignRight();
    header.addLabel("Код", Code.x, y, Code.width).alignRight();
    header.addLabel("Наименование", Name.x, y, Name.width);
    header.addLabel("Ед. изм.", Unit.x, y, Unit.width);
    header.addLabel("Кол.", Quantity.x, y, Quantity.width).alignRight();
    header.addLabel("Цена", Price.x, y, Price.width).alignRight();
    header.addLabel("Сумма", Sum.x, y, Sum.width).alignRight();

    ReportBand &detail = r.addBand(BandKind::Detail, 5.5);
    const double d = 1;
    detail.addSystemData(SystemData::DetailNumber, Number.x, d, Number.width).alignRight();
    detail.addField("Query1.kart", Code.x, d, Code.width).alignRight();
    detail.addField("Query1.art", Name.x, d, Name.width);
    detail.addField("Query1.edizm", Unit.x, d, Unit.width);
    detail.addField("Query1.kol", Quantity.x, d, Quantity.width).alignRight();
    detail.addField("Query1.cena_pro", Price.x, d, Price.width).alignRight().setMask("###0.00");
    detail.addField("Query1.summa", Sum.x, d, Sum.width).alignRight().setMask("###0.00");

    ReportBand &summary = r.addBand(BandKind::Summary, 10, FrameTop);
    summary.addLabel("Всего", 2, 2).size(12).italic();
    summary.addExpression("SUM(Query1.kol)", Quantity.x - 5, 2.6, Quantity.width + 5).alignRight();
    summary.addExpression("SUM(Query1.summa)", Sum.x - 6, 2.6, Sum.width + 6)
        .alignRight()
        .setMask("###0.00");
}

ReportEntry TSkladOstLayout::reportEntry()
{
    ReportEntry e;
    e.name = "TSkladOst";
    e.caption = caption();
    e.render = [](const QVariantHash &, const QString &titleText) {
        Query query;
        query.setObjectName("Query1");
        query.setSql(sql());
        Report report("TSkladOst");
        buildLayout(report, &query);
        if (!titleText.isNull())
            report.setTitle(titleText);
        return report.render(); // opens the query for the run, forward-only
    };
    return e;
}

} // namespace kadrix
