#include "tfmostdatelayout.h"

#include "core/engine/dataset.h"
#include "core/report/report.h"
#include "core/settings.h"
#include "warehouse/stockatdate.h"

namespace kadrix {

namespace {

constexpr double Width = 190;

struct Column
{
    double x, width;
};
constexpr Column Number{0, 12}, Code{15, 25}, Name{43, 110}, Stock{155, 33};

} // namespace

QString TfmOstDateLayout::caption()
{
    return "Остатки по складу на дату";
}

QString TfmOstDateLayout::title(const QDate &date)
{
    return "Остатки по складу на конец дня " + shortDateText(date);
}

void TfmOstDateLayout::buildLayout(Report &r, Query *qost)
{
    r.setDataset(qost, "Qost");
    r.setOrientation(QPageLayout::Portrait);
    r.setBaseFont(ReportFont{"Arial", 10});
    r.setTitle(caption());

    ReportBand &title = r.addBand(BandKind::Title, 12);
    title.addSystemData(SystemData::ReportTitle, 2, 3).size(12).italic();
    title.addHorizontalLine(0, 11, Width);

    ReportBand &header = r.addBand(BandKind::ColumnHeader, 7, FrameBottom);
    const double y = 1.5;
    header.addLabel("№", Number.x, y, Number.width).alignRight();
    header.addLabel("Код", Code.x, y, Code.width);
    header.addLabel("Наименование", Name.x, y, Name.width);
    header.addLabel("Остаток", Stock.x, y, Stock.width).alignRight();

    ReportBand &detail = r.addBand(BandKind::Detail, 5.5);
    const double d = 1;
    detail.addSystemData(SystemData::DetailNumber, Number.x, d, Number.width).alignRight();
    detail.addField("Qost.kod", Code.x, d, Code.width);
    detail.addField("Qost.art", Name.x, d, Name.width);
    detail.addField("Qost.ost", Stock.x, d, Stock.width).alignRight();

    ReportBand &summary = r.addBand(BandKind::Summary, 10, FrameTop);
    summary.addLabel("Всего", 2, 2).size(12).italic();
    summary.addExpression("SUM(Qost.ost)", Stock.x, 2.6, Stock.width).alignRight();
}

ReportEntry TfmOstDateLayout::reportEntry()
{
    ReportEntry e;
    e.name = "TfmOstDate";
    e.caption = caption();
    e.parameters = {{"d1", FieldType::Date, "the day whose closing stock is listed, YYYY-MM-DD"}};
    e.render = [](const QVariantHash &values, const QString &titleText) {
        const QDate date = values.value("d1").toDate();
        Query query;
        query.setObjectName("Qost");
        query.setSql(StockAtDate::perCodeSql());
        query.setFieldType("ost", FieldType::Integer);
        query.setParam("d1", date);
        Report report("TfmOstDate");
        buildLayout(report, &query);
        report.setTitle(titleText.isNull() ? title(date) : titleText);
        return report.render(); // opens the query for the run, forward-only
    };
    return e;
}

} // namespace kadrix
