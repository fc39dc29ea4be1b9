#include "svodreport.h"

#include "core/engine/dataset.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/settings.h"

#include <QHash>

namespace kadrix {

namespace {

QString byCode(const QString &text)
{
    return Database::dialect().byCode(text);
}

const QStringList PhotoHead = {
    "select  b.klname, c.ntarif, d.nbonus, a.free, a.beznal, a.realis, a.oplata, a.avans, "
    "a.cena, a.kolfilm,",
    "a.f9x13, a.f10x15, a.f13x18, a.f15x22, a.pasp, a.kolkadr, a.data, a.dataopl",
    "from hisfoto a, klient b, ttfoto c, bonus d",
    "where a.kodkl=b.kodkl and a.kodtarif=c.kodtarif and a.kbonus=d.kbonus"};

const QStringList GoodsHead = {
    "select b.art, a.kol, a.cena, a.summa, c.nbonus, a.avans, a.data, a.dataopl, d.klname",
    "from prosklad a, sklad b, bonus c, klient d"};

const QString GoodsJoin = "where a.kart=b.kart and a.kbonus=c.kbonus and a.kodkl=d.kodkl";

struct PartText
{
    QString subtitle;
    QStringList lines; // after the family's head, before the family's order
};

const QHash<QString, PartText> &parts()
{
    static const QHash<QString, PartText> p = {
        {"TPrint1",
         {"Печать фото  оплаченного в тот же день",
          {"and a.data=a.dataopl and a.free=False and a.beznal=False and a.realis=False and "
           "a.data between :d1 and :d2"}}},
        {"TPrint2",
         {"Неоплаченное фото",
          {"and (a.oplata=False or dataopl > :d3)",
           "and a.Free=False and a.beznal=False and a.realis=False and a.data between :d1 and "
           ":d2"}}},
        {"TPrint3",
         {"Оплата за ранее заказанные фото",
          {"and a.data<>a.dataopl",
           "and a.free=False and a.beznal=False and a.realis=False and a.dataopl between :d1 "
           "and :d2"}}},
        {"TPrint4", {"Печать фото  бесплатно", {"and a.free=True and a.data between :d1 and :d2"}}},
        {"TPrint5",
         {"Фото  на реализацию",
          {"and a.free=False and a.beznal=False and a.realis=True and a.data between :d1 and "
           ":d2"}}},
        {"TPrint6",
         {"Фото  по безналу",
          {"and a.free=False and a.beznal=True and a.realis=False and a.data between :d1 and "
           ":d2"}}},
        {"TProd1",
         {"Продажа товара  оплаченного в тот же день",
          {GoodsJoin + " and a.data=a.dataopl and a.back=False",
           "and a.podarok=False and a.beznal=False and a.realis=False and a.data between :d1 "
           "and :d2"}}},
        {"TProd2",
         {"Товар  отданный без оплаты",
          {GoodsJoin + " and (a.oplata=False or dataopl > :d3)",
           "and a.podarok=False and a.beznal=False and a.realis=False and a.data between :d1 "
           "and :d2"}}},
        {"TProd3",
         {"Оплата за ранее забранный товар",
          {GoodsJoin + " and a.data<>a.dataopl",
           "and a.podarok=False and a.beznal=False and a.realis=False and a.dataopl between "
           ":d1 and :d2"}}},
        {"TProd4",
         {"Возврат товара", {GoodsJoin, "and a.back=True and a.databack between :d1 and :d2"}}},
        {"TProd5", {"Подарки", {GoodsJoin, "and a.podarok=True and a.data between :d1 and :d2"}}},
        {"TProd6",
         {"Товар  отданный на реализацию",
          {GoodsJoin, "and a.podarok=False and a.beznal=False and a.realis=True and a.data "
                      "between :d1 and :d2"}}},
        {"TProd7",
         {"Товар  отданный по безналу",
          {GoodsJoin, "and a.podarok=False and a.beznal=True and a.realis=False and a.data "
                      "between :d1 and :d2"}}},
        {"Trasx_foto",
         {"Подарки при печати фото",
          {"select b.art, a.kol, a.data, a.cena, d.klname, c.kolkadr, e.fio",
           "from hissklad a, sklad b, hisfoto c, klient d, users e",
           "where a.kart=b.kart and c.kodkl=d.kodkl and c.ko=a.ko and a.userid=e.userid and "
           "c.data between :d1 and :d2",
           // The passport paper used and spoilt goes out under the order's number too, but it
           // is no gift.
           "and a.kart <> :paper", "order by a.ko, a.rowid"}}},
        {"Tfoto_1000",
         {"Подарки клиентам за печать 1000 и более фото",
          {"select b.art, b.cena_pro, c.klname, a.kolfoto, a.datawork",
           "from freeware a, sklad b, klient c",
           "where a.kodpres=b.kart and a.kodkl=c.kodkl and datawork between :d1 and :d2",
           "order by a.datawork, a.rowid"}}},
    };
    return p;
}

// The passport paper's goods code: the first row of genguide.db (none: empty, no card has it).
QString passportPaperCode()
{
    Table guide("genguide.db");
    guide.open();
    const QString code = guide.isEmpty() ? QString() : guide.fieldByName("Znach")->asString();
    guide.close();
    return code;
}

const PartText &partText(const QString &part)
{
    const auto it = parts().constFind(part);
    if (it == parts().constEnd())
        throw Error(QString("No summary report part %1").arg(part));
    return *it;
}

// Columns of a family: header text, field, x and width in mm of the landscape band.
struct Column
{
    const char *header;
    const char *field;
    double x, width;
    bool right; // numbers to the right
};

constexpr Column PhotoColumns[] = {
    {"9x13", "f9x13", 15, 12, true},        {"10x15", "f10x15", 28, 12, true},
    {"13x18", "f13x18", 41, 12, true},      {"15x20", "f15x22", 54, 12, true},
    {"Pasp.", "pasp", 67, 12, true},        {"Тариф", "ntarif", 81, 25, false},
    {"Проявка", "kolfilm", 107, 16, true},  {"Аванс", "avans", 124, 16, true},
    {"Скидка", "nbonus", 142, 24, false},   {"Сумма", "cena", 167, 20, true},
    {"Дата прод.", "data", 189, 22, false}, {"Дата опл.", "dataopl", 212, 22, false},
    {"Клиент", "klname", 236, 40, false},
};
const char *const PhotoTotals[] = {"f9x13", "f10x15",  "f13x18", "f15x22",
                                   "pasp",  "kolfilm", "cena"};

constexpr Column GoodsColumns[] = {
    {"Название", "art", 1, 80, false},      {"К-во", "kol", 83, 14, true},
    {"Цена", "cena", 99, 18, true},         {"Аванс", "avans", 119, 18, true},
    {"Скидка", "nbonus", 139, 28, false},   {"Сумма", "summa", 168, 20, true},
    {"Дата прод.", "data", 190, 22, false}, {"Дата опл.", "dataopl", 213, 22, false},
    {"Клиент", "klname", 236, 40, false},
};
const char *const GoodsTotals[] = {"kol", "summa"};

constexpr Column RasxColumns[] = {
    {"Назва", "art", 1, 80, false},       {"К-во", "kol", 83, 14, true},
    {"Цена/шт.", "cena", 99, 20, true},   {"Дата", "data", 121, 22, false},
    {"Клиент", "klname", 145, 50, false}, {"К-во кадров", "kolkadr", 197, 22, true},
    {"Продавец", "fio", 221, 55, false},
};
const char *const RasxTotals[] = {"kol"};

constexpr Column Foto1000Columns[] = {
    {"Подарок", "art", 1, 90, false},     {"Цена", "cena_pro", 93, 20, true},
    {"Дата", "datawork", 115, 22, false}, {"К-во фото", "kolfoto", 139, 20, true},
    {"Клиент", "klname", 161, 70, false},
};

// The column header, detail and summary bands of a part. headers replaces the header of a
// field; boldTotal is false for the one part whose "Всего" is in the normal font.
template <size_t N, size_t M>
void addTable(Report &r, const Column (&columns)[N], const char *const (&totals)[M],
              const QHash<QString, QString> &headers = {}, bool boldTotal = true)
{
    ReportBand &header = r.addBand(BandKind::ColumnHeader, 7, FrameAll);
    ReportBand &detail = r.addBand(BandKind::Detail, 5);
    for (const Column &c : columns) {
        ReportElement &h =
            header.addLabel(headers.value(c.field, c.header), c.x, 1.5, c.width).bold();
        ReportElement &d = detail.addField(QString("Query1.") + c.field, c.x, 0.8, c.width).size(8);
        if (c.right) {
            h.alignRight();
            d.alignRight();
        }
    }
    ReportBand &summary = r.addBand(BandKind::Summary, 9, FrameAll);
    summary.addLabel("Всего", 1, 1.5).bold(boldTotal).size(12);
    // The subtotal of each day of a longer period (printed when the report groups its rows).
    // Where the first subtotal's column begins before "Итого за" and the day end (the photo
    // parts' formats), the day has a line of its own over the subtotals.
    ReportFont dayFont;
    dayFont.pointSize = 9;
    dayFont.bold = dayFont.italic = true;
    const double dayWidth = dayFont.textWidth("Итого за ") + dayFont.textWidth("00.00.0000");
    double firstTotal = 1e9;
    for (const char *field : totals)
        for (const Column &c : columns)
            if (QString(c.field) == field)
                firstTotal = std::min(firstTotal, c.x);
    const bool ownLine = 1 + dayWidth + 1 > firstTotal;
    const double totalsY = ownLine ? 4.9 : 0.9;
    ReportBand &day = r.addBand(BandKind::GroupFooter, ownLine ? 10 : 6, FrameBottom);
    day.addLabel("Итого за ", 1, 0.9).font(dayFont);
    day.addSystemData(SystemData::GroupKey, 1 + dayFont.textWidth("Итого за "), 0.9, 30)
        .font(dayFont);
    for (const char *field : totals)
        for (const Column &c : columns)
            if (QString(c.field) == field) {
                summary.addExpression(QString("SUM(Query1.%1)").arg(field), c.x, 2.2, c.width)
                    .alignRight()
                    .bold();
                day.addExpression(QString("SUM(Query1.%1)").arg(field), c.x, totalsY, c.width)
                    .alignRight()
                    .bold()
                    .size(9);
            }
}

} // namespace

struct SvodReport::Part
{
    QString name;
    std::unique_ptr<Query> query;
    Report report;
    explicit Part(const QString &n) : name(n), report(n) {}
};

Query *SvodReport::query(int part) const
{
    return m_parts[part]->query.get();
}

Report &SvodReport::part(int index)
{
    return m_parts[index]->report;
}

SvodReport::SvodReport(Kind kind) : m_kind(kind)
{
    for (const QString &name : partNames(kind)) {
        auto part = std::make_unique<Part>(name);
        part->query = std::make_unique<Query>();
        part->query->setObjectName("Query1");
        part->query->setSql(sql(name));
        // Each part walks its query once: a year's rows are read, not kept.
        part->query->setForwardOnly(true);
        buildLayout(part->report, part->query.get(), name);
        m_composite.add(&part->report);
        m_parts.push_back(std::move(part));
    }
}

SvodReport::~SvodReport() = default;

QString SvodReport::compositeName(Kind kind)
{
    return QString("QRCompositeReport%1").arg(int(kind));
}

QString SvodReport::caption(Kind kind)
{
    switch (kind) {
    case Goods:
        return "Сводный отчёт по товару";
    case Photos:
        return "Сводный отчёт по фото";
    case Gifts:
        return "Сводный отчёт по подаркам";
    }
    return {};
}

QStringList SvodReport::partNames(Kind kind)
{
    switch (kind) {
    case Goods:
        return {"TProd1", "TProd2", "TProd3", "TProd4", "TProd5", "TProd6", "TProd7"};
    case Photos:
        return {"TPrint1", "TPrint2", "TPrint3", "TPrint4", "TPrint5", "TPrint6"};
    case Gifts:
        return {"Trasx_foto", "Tfoto_1000"};
    }
    return {};
}

QString SvodReport::subtitle(const QString &part)
{
    return partText(part).subtitle;
}

QStringList SvodReport::sql(const QString &part)
{
    // Every part orders its rows completely (rows that tie, by their key), so that a shop
    // prints the same from its file and from its server.
    // Names go by code (Dialect::byCode), as the file orders them.
    const PartText &t = partText(part);
    if (part.startsWith("TPrint"))
        return PhotoHead + t.lines + QStringList{"order by a.ko, a.rowid"};
    if (part.startsWith("TProd"))
        return GoodsHead + t.lines +
               QStringList{QString("order by %1, a.ko, a.rowid").arg(byCode("b.art"))};
    return t.lines;
}

QString SvodReport::dayField(const QString &part)
{
    partText(part); // an unknown part raises Error
    if (part == "TPrint3" || part == "TProd3")
        return "dataopl";
    if (part == "TProd4")
        return "databack";
    if (part == "Tfoto_1000")
        return "datawork";
    return "data";
}

QString SvodReport::rowCondition(const QString &part)
{
    const bool photos = part.startsWith("TPrint");
    if (!photos && !part.startsWith("TProd"))
        throw Error(QString("Часть %1 не выбирает строки одной таблицы.").arg(part));
    const QStringList &head = photos ? PhotoHead : GoodsHead;
    // The family's joins: its tables but the row's own, and their conditions.
    const QString from = head[head.size() - (photos ? 2 : 1)];
    const QString own = photos ? "from hisfoto a, " : "from prosklad a, ";
    const QString joins = photos ? head.last() : GoodsJoin;
    // The part's own lines, without the family's joins and the period.
    QString lines = partText(part).lines.join(' ');
    if (!photos)
        lines = lines.mid(GoodsJoin.size());
    const QString period = QString(" and a.%1 between :d1 and :d2").arg(dayField(part));
    if (!from.startsWith(own) || !lines.endsWith(period))
        throw Error(QString("Часть %1 не выбирает строки одной таблицы за период.").arg(part));
    lines.chop(period.size());
    if (lines.startsWith(' '))
        lines = lines.mid(1);
    if (lines.startsWith("and "))
        lines = lines.mid(4);
    const QString exists = QString("exists (select 1 from %1 %2)").arg(from.mid(own.size()), joins);
    return lines.isEmpty() ? exists : lines + " and " + exists;
}

QStringList SvodReport::sql(const QString &part, bool byDay)
{
    if (!byDay)
        return sql(part);
    QStringList lines = sql(part);
    const QString day = dayField(part);
    if (part == "TProd4") // the return's day, to group by
        lines[0] += ", a.databack";
    // The day first; rows of one day tie-broken by their key, as the whole period's order is.
    if (lines.last().startsWith("order by"))
        lines.removeLast(); // the period's own order
    if (part.startsWith("TProd"))
        lines << QString("order by a.%1, %2, a.ko, a.rowid").arg(day, byCode("b.art"));
    else if (part.startsWith("TPrint"))
        lines << QString("order by a.%1, %2, a.ko, a.rowid").arg(day, byCode("b.klname"));
    else if (part == "Trasx_foto")
        lines << QString("order by a.data, %1, a.ko, a.rowid").arg(byCode("b.art"));
    else
        lines << QString("order by a.datawork, %1, a.rowid").arg(byCode("b.art"));
    return lines;
}

void SvodReport::preparePart(Query *query1, Report &report, const QString &part, const QDate &first,
                             const QDate &last)
{
    const bool byDay = first < last;
    query1->close();
    query1->setSql(sql(part, byDay));
    setPeriod(query1, first, last);
    report.setGroupKey(byDay && report.band(BandKind::GroupFooter) ? "Query1." + dayField(part)
                                                                   : QString());
}

QString SvodReport::periodTitle(const QDate &first, const QDate &last)
{
    return "Период с " + shortDateText(first) + " по " + shortDateText(last);
}

void SvodReport::setPeriod(Query *query1, const QDate &first, const QDate &last)
{
    for (int i = 0; i < query1->paramCount(); ++i) {
        const QString name = query1->paramName(i).toLower();
        if (name == "paper")
            query1->setParam(i, passportPaperCode());
        else
            query1->setParam(i, name == "d1" ? first : last); // d2 and d3: the last date
    }
}

void SvodReport::buildLayout(Report &r, Query *query1, const QString &part)
{
    r.setDataset(query1, "Query1");
    r.setOrientation(QPageLayout::Landscape);
    r.setBaseFont(ReportFont{"Arial", 10});
    r.setSubtitle(subtitle(part));
    r.setTitle(QString()); // only the first part of a composite report gets the period

    ReportBand &title = r.addBand(BandKind::Title, 20);
    title.addSystemData(SystemData::ReportTitle, 1, 1, 150).underline().size(12);
    title.addSystemData(SystemData::Date, 160, 1.5, 25);
    title.addSystemData(SystemData::Time, 186, 1.5, 20);
    title.addLabel("Кадрикс", 227, 1, 49).alignRight().bold();
    title.addLabel(subtitle(part), 1, 10, 275).bold().italic().size(12);

    if (part.startsWith("TPrint")) {
        addTable(r, PhotoColumns, PhotoTotals,
                 part == "TPrint2" ? QHash<QString, QString>{{"cena", "Сумм"}}
                                   : QHash<QString, QString>{});
    } else if (part == "TProd5") {
        addTable(r, GoodsColumns, GoodsTotals, {{"art", "Назва"}}, false);
    } else if (part.startsWith("TProd")) {
        addTable(r, GoodsColumns, GoodsTotals);
    } else if (part == "Trasx_foto") {
        addTable(r, RasxColumns, RasxTotals);
    } else {
        // The gifts for a thousand photos: the summary band is there but empty.
        ReportBand &header = r.addBand(BandKind::ColumnHeader, 7, FrameAll);
        ReportBand &detail = r.addBand(BandKind::Detail, 5);
        for (const Column &c : Foto1000Columns) {
            ReportElement &h = header.addLabel(c.header, c.x, 1.5, c.width).bold();
            ReportElement &d =
                detail.addField(QString("Query1.") + c.field, c.x, 0.8, c.width).size(8);
            if (c.right) {
                h.alignRight();
                d.alignRight();
            }
        }
        r.addBand(BandKind::Summary, 9, FrameAll);
    }
}

ReportDocument SvodReport::render(const QDate &first, const QDate &last, const QString &title)
{
    for (auto &p : m_parts) {
        p->query->close();
        preparePart(p->query.get(), p->report, p->name, first, last);
        p->query->setForwardOnly(true);
    }
    struct CloseAll
    {
        SvodReport *s;
        ~CloseAll()
        {
            for (auto &p : s->m_parts)
                p->query->close();
        }
    } closeAll{this};
    for (auto &p : m_parts)
        p->query->open();
    // The parts one after another into one document, as the composite report renders them;
    // each query is closed as soon as its pages are made, so that a year's rows are not all
    // held at once. A part without rows prints no pages (its table stays in the CSV), and the
    // period title goes to the first part printed; when none has rows, the first part prints
    // its empty form under the title.
    const QString own = title.isNull() ? periodTitle(first, last) : title;
    ReportDocument doc, firstEmpty;
    QVector<ReportTable> tables;
    bool printed = false;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        Part &p = *m_parts[i];
        p.report.setTitle(printed ? QString() : own);
        ReportDocument one;
        one.fonts = doc.fonts;
        one.headedTables = true; // (a run for the lines alone heads them as it goes)
        p.report.renderInto(one);
        p.query->close();
        tables += one.tables;
        one.tables.clear();
        if (one.rows > 0) {
            doc.append(one);
            printed = true;
        } else if (i == 0) {
            firstEmpty = one;
        }
    }
    if (!printed)
        doc = firstEmpty;
    doc.headedTables = true;
    doc.tables = tables;
    return doc;
}

namespace {

const QVector<ReportParameter> PeriodParameters = {
    {"d1", FieldType::Date, "first date of the period (YYYY-MM-DD)"},
    {"d2", FieldType::Date, "last date of the period (YYYY-MM-DD)"}};

} // namespace

ReportEntry SvodReport::compositeEntry(Kind kind)
{
    ReportEntry e;
    e.name = compositeName(kind);
    e.caption = caption(kind);
    e.parameters = PeriodParameters;
    e.render = [kind](const QVariantHash &values, const QString &title) {
        SvodReport report(kind);
        return report.render(values.value("d1").toDate(), values.value("d2").toDate(), title);
    };
    return e;
}

ReportEntry SvodReport::partEntry(const QString &part)
{
    ReportEntry e;
    e.name = part;
    e.caption = subtitle(part).simplified();
    e.parameters = PeriodParameters;
    e.render = [part](const QVariantHash &values, const QString &title) {
        const QDate first = values.value("d1").toDate(), last = values.value("d2").toDate();
        Query query;
        query.setObjectName("Query1");
        Report report(part);
        buildLayout(report, &query, part);
        preparePart(&query, report, part, first, last);
        report.setTitle(title.isNull() ? periodTitle(first, last) : title);
        return report.render(); // opens the query for the run, forward-only
    };
    return e;
}

} // namespace kadrix
