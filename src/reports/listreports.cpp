#include "listreports.h"

#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/money.h"
#include "core/settings.h"

#include <span>

namespace kadrix {

namespace {

// Goods columns of TProdRep and TNeoplTovRep: header, field, x, width, right-aligned.
struct Column
{
    const char *header;
    const char *field;
    double x, width;
    bool right;
};

constexpr Column GoodsColumns[] = {
    {"Название", "art", 1, 90, false},    {"К-во", "kol", 93, 18, true},
    {"Цена", "cena", 113, 22, true},      {"Сумма", "summa", 137, 24, true},
    {"Скидка", "nbonus", 164, 25, false},
};

// TProdRep's: a narrower name for the returned quantity after "К-во".
constexpr Column ProdRepColumns[] = {
    {"Название", "art", 1, 72, false},    {"К-во", "kol", 75, 16, true},
    {"Цена", "cena", 113, 22, true},      {"Сумма", "summa", 137, 24, true},
    {"Скидка", "nbonus", 164, 25, false},
};
using Columns = std::span<const Column>;

// The heading, then the day it is about: the day asked for, or (invalid day) the day printed,
// for a list of what stands now.
// The returned quantity of the day's sales list, between "К-во" and "Цена".
constexpr double ReturnX = 93, ReturnW = 18;

void titleBand(Report &r, const QString &text, bool italic, const QDate &day = {})
{
    ReportBand &title = r.addBand(BandKind::Title, 18);
    title.addSystemData(SystemData::Time, 160, 1, 30).alignRight();
    const ReportElement &label = title.addLabel(text, 1, 8).bold().italic(italic).size(12);
    const double after = 1 + label.font().textWidth(text);
    if (day.isValid())
        title.addLabel(shortDateText(day), after, 8, 40).bold().italic(italic).size(12);
    else
        title.addSystemData(SystemData::Date, after, 8, 40).bold().italic(italic).size(12);
}

// The value of a query's date parameter, however it was given.
QDate dateParam(const Query *query, const QString &name)
{
    for (int i = 0; query && i < query->paramCount(); ++i)
        if (query->paramName(i).compare(name, Qt::CaseInsensitive) == 0) {
            const QVariant v = query->param(i);
            return v.typeId() == QMetaType::QDate ? v.toDate()
                                                  : QDate::fromString(v.toString(), Qt::ISODate);
        }
    return {};
}

void goodsHeader(Report &r, double size, Columns columns = GoodsColumns)
{
    ReportBand &header = r.addBand(BandKind::ColumnHeader, 7, FrameAll);
    for (const Column &c : columns) {
        ReportElement &h = header.addLabel(c.header, c.x, 1.2, c.width).bold().size(size);
        if (c.right)
            h.alignRight();
    }
}

void goodsLine(ReportBand &detail, double y, Columns columns = GoodsColumns)
{
    for (const Column &c : columns) {
        ReportElement &d = detail.addField(QString("Query1.") + c.field, c.x, y, c.width);
        if (c.right)
            d.alignRight();
    }
}

ReportBand &goodsSummary(Report &r, const QString &label, Columns columns = GoodsColumns)
{
    ReportBand &summary = r.addBand(BandKind::Summary, 8, FrameAll);
    summary.addLabel(label, 1, 1.2).bold().size(12);
    summary.addExpression("SUM(Query1.kol)", columns[1].x, 1.8, columns[1].width)
        .alignRight()
        .bold();
    summary.addExpression("SUM(Query1.summa)", columns[3].x, 1.8, columns[3].width)
        .alignRight()
        .bold();
    return summary;
}

// The day's sales: every sale counts in "К-во" and "Сумма", returned or not, and the column
// "Возврат" tells how much of it came back, so that the day's net quantity reads off the page.
void prodRep(Report &r, const QDate &day)
{
    titleBand(r, "Реализация товара за ", true, day);
    goodsHeader(r, 10, ProdRepColumns);
    r.band(BandKind::ColumnHeader)
        ->addLabel("Возврат", ReturnX, 1.2, ReturnW)
        .bold()
        .size(10)
        .alignRight();
    ReportBand &detail = r.addBand(BandKind::Detail, 5.5);
    goodsLine(detail, 0.8, ProdRepColumns);
    detail.addField("Query1.kolback", ReturnX, 0.8, ReturnW).alignRight().csvColumn("Возврат");
    goodsSummary(r, "Всего", ProdRepColumns)
        .addExpression("SUM(Query1.kolback)", ReturnX, 1.8, ReturnW)
        .alignRight()
        .bold()
        .nullAsZero();
}

void neoplTovRep(Report &r)
{
    titleBand(r, "Неоплаченный товар на ", true);
    goodsHeader(r, 11);
    ReportBand &detail = r.addBand(BandKind::Detail, 11, FrameBottom);
    goodsLine(detail, 0.8);
    // The second line tells whom to ask for the money: the client, the phone and the day.
    detail.addLabel("Клиент", 1, 5.8).bold().italic();
    detail.addField("Query1.klname", 17, 5.9, 50).size(9);
    // A phone is read whole: a long one prints smaller rather than cut.
    detail.addLabel("тел.", 68, 5.9).bold().italic().size(9);
    detail.addField("Query1.telephone", 76, 5.9, 25.5).size(9).shrinkToFit().csvColumn("Телефон");
    detail.addLabel("заказ от ", 102, 5.9).bold().italic().size(9);
    detail.addField("Query1.data", 117, 5.9, 19).size(9);
    detail.addExpression("IF(Query1.beznal,'безналичный расчет','наличный расчёт')", 137, 5.8, 52)
        .bold()
        .csvColumn("Расчёт");
    goodsSummary(r, "Всього");
}

// Tneoplfotorep's columns: x and width. The client's cell holds the name and, under it, the
// phone to ring about the debt.
constexpr double FormatX = 0, FormatW = 11;
constexpr double TotalX = 55, TotalW = 12;
constexpr double FilmX = 67, FilmW = 12;
constexpr double OwedX = 79, OwedW = 23; // room for "1 234 567,50"
constexpr double ClientX = 102, ClientW = 54;
constexpr double DateX = 156, DateW = 21;
constexpr double CashX = 177, CashW = 13;

void neoplFotoRep(Report &r)
{
    ReportBand &title = r.addBand(BandKind::Title, 18);
    title.addSystemData(SystemData::Time, 160, 1, 30).alignRight();
    const QString text = "Неоплаченные фотографии на ";
    const ReportElement &label = title.addLabel(text, 1, 8).bold().size(12);
    const double after = 1 + label.font().textWidth(text);
    title.addSystemData(SystemData::Date, after, 8, 40).bold().size(12);

    const double h = 7;
    ReportBand &header = r.addBand(BandKind::ColumnHeader, 2 * h);
    header.addRectangle(FormatX, 0, 5 * FormatW, h);
    header.addLabel("Количество фотографий", FormatX, 1.5, 5 * FormatW).alignCenter().bold();
    const char *const formats[] = {"9х13", "10x15", "13x18", "15x22", "на паспорт"};
    for (int i = 0; i < 5; ++i) {
        header.addRectangle(FormatX + i * FormatW, h, FormatW, h);
        ReportElement &label =
            header.addLabel(formats[i], FormatX + i * FormatW, h + (i == 4 ? 0.4 : 1.5), FormatW)
                .alignCenter()
                .bold()
                .size(i == 4 ? 7 : 9);
        if (i == 4)
            label.wrap(); // "на" over "паспорт"
    }
    header.addRectangle(TotalX, 0, TotalW, 2 * h);
    header.addLabel("Всего", TotalX, 4.5, TotalW).alignCenter().bold().size(9);
    header.addRectangle(FilmX, 0, FilmW, 2 * h);
    header.addLabel("К-во ", FilmX, 1.5, FilmW).alignCenter().bold().size(9);
    header.addLabel(" плёнок", FilmX, h + 1.5, FilmW).alignCenter().bold().size(9);
    header.addRectangle(OwedX, 0, OwedW, 2 * h);
    header.addLabel("Сумма", OwedX, 1.5, OwedW).alignCenter().bold();
    header.addLabel("к оплате", OwedX, h + 1.5, OwedW).alignCenter().bold().size(9);
    header.addRectangle(ClientX, 0, ClientW, 2 * h);
    header.addLabel("Клиент", ClientX, 1.5, ClientW).alignCenter().bold();
    header.addLabel("телефон", ClientX, h + 1.5, ClientW).alignCenter().bold().size(9);
    header.addRectangle(DateX, 0, DateW, 2 * h);
    header.addLabel("Дата заказа", DateX, 4.5, DateW).alignCenter().bold().size(9);
    header.addRectangle(CashX, 0, CashW, 2 * h);
    header.addLabel("Нал./", CashX, 1.5, CashW).alignCenter().bold().size(9);
    header.addLabel("Безнал.", CashX, h + 1.5, CashW).alignCenter().bold().size(9);

    const QString total =
        "Query1.f9x13 + Query1.f10x15 + Query1.f13x18 + Query1.f15x22 + Query1.pasp";
    ReportBand &detail = r.addBand(BandKind::Detail, 9.5, FrameBottom);
    const char *const fields[] = {"f9x13", "f10x15", "f13x18", "f15x22", "pasp"};
    for (int i = 0; i < 5; ++i)
        detail.addField(QString("Query1.") + fields[i], FormatX + i * FormatW + 1, 0.8, FormatW - 2)
            .alignRight();
    detail.addExpression(total, TotalX + 1, 0.8, TotalW - 2).alignRight();
    detail.addField("Query1.kolfilm", FilmX + 1, 0.8, FilmW - 2)
        .alignRight()
        .csvColumn("К-во плёнок");
    detail.addField("Query1.cena", OwedX + 1, 0.8, OwedW - 2)
        .alignRight()
        .setMask(MoneyMask)
        .csvColumn("Сумма к оплате");
    detail.addField("Query1.klname", ClientX + 1, 0.8, ClientW - 2).size(9);
    detail.addField("Query1.telephone", ClientX + 1, 5, ClientW - 2)
        .size(8)
        .shrinkToFit()
        .csvColumn("Телефон");
    detail.addField("Query1.data", DateX + 1, 1, DateW - 2).size(8);
    detail.addExpression("IF(Query1.beznal,'безнал.','нал.')", CashX + 1, 1, CashW - 2)
        .size(8)
        .csvColumn("Нал./Безнал.");

    ReportBand &summary = r.addBand(BandKind::Summary, 8, FrameAll);
    summary.addLabel("Всего", 1, 1.2).bold().italic().size(12);
    summary.addExpression("SUM(" + total + ")", TotalX + 1, 1.8, TotalW - 2).alignRight().bold();
    summary.addExpression("SUM(Query1.kolfilm)", FilmX + 1, 1.8, FilmW - 2).alignRight().bold();
    summary.addExpression("SUM(Query1.cena)", OwedX + 1, 1.8, OwedW - 2)
        .alignRight()
        .bold()
        .setMask(MoneyMask)
        .nullAsZero();
}

} // namespace

QStringList ListReports::names()
{
    return {"TProdRep", "TNeoplTovRep", "Tneoplfotorep"};
}

QString ListReports::caption(const QString &name)
{
    if (name == "TProdRep")
        return "Отчёт по проданным товарам";
    if (name == "TNeoplTovRep")
        return "Неоплаченные товары";
    if (name == "Tneoplfotorep")
        return "Неоплаченные фото";
    throw Error(QString("No list report %1").arg(name));
}

QStringList ListReports::sql(const QString &name)
{
    if (name == "TProdRep")
        return {"select b.art, a.kol, a.cena, a.summa, c.nbonus, "
                "case when a.back=True then a.kol else 0 end as kolback",
                "from prosklad a, sklad b, bonus c",
                "where a.kart=b.kart and a.kbonus=c.kbonus and a.data=:dd",
                "order by a.ko, a.rowid"};
    if (name == "TNeoplTovRep")
        return {"select b.art, a.kol, a.cena, a.summa, c.nbonus, d.klname, a.data, a.beznal, "
                "d.telephone",
                "from prosklad a, sklad b, bonus c, klient d",
                "where a.kart=b.kart and a.kbonus=c.kbonus and a.kodkl=d.kodkl and "
                "a.oplata=False",
                "order by a.ko, a.rowid"};
    if (name == "Tneoplfotorep")
        // kolfilm is qualified: klient has a field of that name too (the client's films),
        // and the list counts the order's. The amount still owed is the order's Cena, stored
        // net of its prepayment.
        return {"select f9x13, f10x15, f13x18, f15x22, pasp, a.kolfilm, klname, data, beznal, "
                "a.cena, b.telephone",
                "from hisfoto a, klient b", "where a.oplata=False and a.kodkl=b.kodkl",
                "order by a.ko, a.rowid"};
    throw Error(QString("No list report %1").arg(name));
}

void ListReports::buildLayout(Report &r, Query *query1, const QString &name)
{
    r.setDataset(query1, "Query1");
    r.setOrientation(QPageLayout::Portrait);
    r.setBaseFont(ReportFont{"Arial", 10});
    r.setSubtitle(caption(name));
    if (name == "TProdRep")
        prodRep(r, dateParam(query1, "dd"));
    else if (name == "TNeoplTovRep")
        neoplTovRep(r);
    else
        neoplFotoRep(r);
}

ReportEntry ListReports::reportEntry(const QString &name)
{
    ReportEntry e;
    e.name = name;
    e.caption = caption(name);
    if (name == "TProdRep")
        e.parameters = {{"dd", FieldType::Date, "the day of the sales (YYYY-MM-DD)"}};
    e.render = [name](const QVariantHash &values, const QString &title) {
        Query query;
        query.setObjectName("Query1");
        query.setSql(sql(name));
        if (name == "TProdRep")
            query.setParam("dd", values.value("dd"));
        Report report(name);
        buildLayout(report, &query, name);
        if (!title.isNull())
            report.setTitle(title);
        return report.render(); // opens the query for the run, forward-only
    };
    return e;
}

} // namespace kadrix
