#include "tfotoreplayout.h"

#include "core/engine/dataset.h"
#include "core/settings.h"

namespace kadrix {

namespace {

// The table: a column of line labels, five format cells, "Всего" and the films.
constexpr double LabelWidth = 46;
constexpr double Cell = 20;
constexpr double TotalX = LabelWidth + 5 * Cell; // 146
constexpr double TotalWidth = 22;
constexpr double FilmX = TotalX + TotalWidth; // 168
constexpr double FilmWidth = 22;
constexpr double Line = 8;

void cellRects(ReportBand &band, double y)
{
    band.addRectangle(0, y, LabelWidth, Line);
    for (int i = 0; i < 5; ++i)
        band.addRectangle(LabelWidth + i * Cell, y, Cell, Line);
    band.addRectangle(TotalX, y, TotalWidth, Line);
    band.addRectangle(FilmX, y, FilmWidth, Line);
}

} // namespace

QString TfotorepLayout::caption()
{
    return "Отчёт по отпечатанным фото";
}

QStringList TfotorepLayout::sql1()
{
    return {"select sum(f9x13) k913, sum(f10x15) k1015, sum(f13x18) k1318, sum(f15x22) k1522, "
            "sum(pasp) fpasp, sum(kolfilm) film",
            "from hisfoto", "where data between :d2 and :d3"};
}

QStringList TfotorepLayout::sql2()
{
    return {"select sum(b9x13) b913, sum(b10x15) b1015, sum(b13x18) b1318, sum(b15x20) b1520, "
            "sum(bpasp) bdig",
            "from brak", "where data between :d1 and :d4"};
}

QString TfotorepLayout::periodTitle(const QDate &first, const QDate &last)
{
    return shortDateText(first) + " по " + shortDateText(last);
}

void TfotorepLayout::buildLayout(Report &r, Query *query1, Query *query2)
{
    r.setDataset(query1, "Query1");
    r.addDataset("Query2", query2);
    r.setOrientation(QPageLayout::Portrait);
    r.setBaseFont(ReportFont{"Arial", 10});
    r.setSubtitle(caption());

    ReportBand &title = r.addBand(BandKind::Title, 22);
    title.addSystemData(SystemData::Time, 160, 1, 30).alignRight();
    const QString act = "Акт виполненых работ по печати фотографий за период с";
    const ReportElement &label = title.addLabel(act, 1, 10).bold();
    const double after = 1 + label.font().textWidth(act + " ");
    title.addSystemData(SystemData::ReportTitle, after, 10, 190 - after).bold();

    ReportBand &header = r.addBand(BandKind::ColumnHeader, 2 * Line);
    header.addRectangle(0, 0, LabelWidth, 2 * Line);
    header.addRectangle(LabelWidth, 0, 5 * Cell, Line);
    header.addLabel("Количество фотографий", LabelWidth, 2, 5 * Cell).alignCenter().bold();
    const char *const formats[] = {"9х13", "10x15", "13x18", "15x20", "на паспорт"};
    for (int i = 0; i < 5; ++i) {
        header.addRectangle(LabelWidth + i * Cell, Line, Cell, Line);
        header.addLabel(formats[i], LabelWidth + i * Cell, Line + 2, Cell).alignCenter().bold();
    }
    header.addRectangle(TotalX, 0, TotalWidth, 2 * Line);
    header.addLabel("Всего", TotalX, 5, TotalWidth).alignCenter().bold();
    header.addRectangle(FilmX, 0, FilmWidth, 2 * Line);
    header.addLabel("К-во плёнок", FilmX, 5, FilmWidth).alignCenter().bold();

    // Three lines under the same columns; each is a row of its own in the CSV.
    ReportBand &detail = r.addBand(BandKind::Detail, 3 * Line);
    detail.setCsvLines(true);
    const QStringList q1 = {"k913", "k1015", "k1318", "k1522", "fpasp"};
    const QStringList q2 = {"b913", "b1015", "b1318", "b1520", "bdig"};
    const auto number = [&](const QString &expression, double x, double y, double w) {
        detail.addExpression(expression, x + 1, y + 2, w - 2).alignRight().nullAsZero();
    };
    const auto join = [](const QStringList &parts) { return parts.join(" + "); };
    QStringList all1, all2;
    for (int i = 0; i < 5; ++i) {
        all1 << "Query1." + q1[i];
        all2 << "Query2." + q2[i];
    }

    cellRects(detail, 0);
    detail.addLabel("Количество фотографий", 1, 2, LabelWidth - 2).bold();
    for (int i = 0; i < 5; ++i)
        number(all1[i], LabelWidth + i * Cell, 0, Cell);
    number(join(all1), TotalX, 0, TotalWidth);
    number("Query1.film", FilmX, 0, FilmWidth);

    cellRects(detail, Line);
    detail.addLabel("Брак", 1, Line + 2, LabelWidth - 2).bold();
    for (int i = 0; i < 5; ++i)
        number(all2[i], LabelWidth + i * Cell, Line, Cell);
    number(join(all2), TotalX, Line, TotalWidth);

    cellRects(detail, 2 * Line);
    detail.addLabel("К выдаче", 1, 2 * Line + 2, LabelWidth - 2).bold();
    for (int i = 0; i < 5; ++i)
        number(all1[i] + " + " + all2[i], LabelWidth + i * Cell, 2 * Line, Cell);
    number(join(all1 + all2), TotalX, 2 * Line, TotalWidth);
}

void TfotorepLayout::setPeriod(Query *query1, Query *query2, const QDate &first, const QDate &last)
{
    query1->setParam("d2", first);
    query1->setParam("d3", last);
    query2->setParam("d1", first);
    query2->setParam("d4", last);
}

ReportDocument TfotorepLayout::render(Report &report, Query *query1, Query *query2,
                                      const QDate &first, const QDate &last, const QString &title)
{
    struct CloseBoth
    {
        Query *a, *b;
        ~CloseBoth()
        {
            a->close();
            b->close();
        }
    } closeBoth{query1, query2};
    query1->close();
    query2->close();
    setPeriod(query1, query2, first, last);
    query1->open();
    query2->open();
    report.setTitle(title.isNull() ? periodTitle(first, last) : title);
    return report.render();
}

ReportEntry TfotorepLayout::reportEntry()
{
    ReportEntry e;
    e.name = "Tfotorep";
    e.caption = caption();
    e.parameters = {{"d1", FieldType::Date, "first date of the period (YYYY-MM-DD)"},
                    {"d2", FieldType::Date, "last date of the period (YYYY-MM-DD)"}};
    e.render = [](const QVariantHash &values, const QString &title) {
        Query query1, query2;
        query1.setObjectName("Query1");
        query1.setSql(sql1());
        query2.setObjectName("Query2");
        query2.setSql(sql2());
        Report report("Tfotorep");
        buildLayout(report, &query1, &query2);
        return render(report, &query1, &query2, values.value("d1").toDate(),
                      values.value("d2").toDate(), title);
    };
    return e;
}

} // namespace kadrix
