#include "tobzorlayout.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/money.h"
#include "core/settings.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QLocale>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <cmath>
#include <memory>

namespace kadrix {

namespace TObzorLayout {

namespace {

constexpr double PageW = 297, PageH = 210, Margin = 10;
constexpr double PointsPerMm = 72.0 / 25.4;

const QColor CashColor(46, 125, 50), CashlessColor(21, 101, 192), PrepaidColor(249, 168, 37),
    PrintsColor(106, 27, 154), GoodsColor(0, 121, 107), BeforeColor(158, 158, 158);

// --- drawing on the pages ----------------------------------------------------------------------

class Page
{
public:
    // Starts a new page of the document; the items go to its last page.
    explicit Page(ReportDocument &doc) : m_doc(&doc)
    {
        m_doc->pages.append(ReportPage());
        m_doc->pages.last().orientation = QPageLayout::Landscape;
    }

    void text(const QString &text, double x, double y, double w, double size = 9, bool bold = false,
              Qt::Alignment align = Qt::AlignLeft)
    {
        ReportFont font;
        font.pointSize = size;
        font.bold = bold;
        ReportItem item;
        item.kind = ReportItem::Kind::Text;
        item.font = m_doc->fontIndex(font);
        item.alignment = align;
        item.rect = QRectF(x, y, w, size * 25.4 / 72.0 * 1.15);
        item.text = text;
        items().append(item);
    }
    void line(double x1, double y1, double x2, double y2, double pen = 0.25)
    {
        ReportItem item;
        item.kind = ReportItem::Kind::Line;
        item.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        item.penWidth = pen;
        items().append(item);
    }
    void drawing(const QRectF &mm, ReportDrawing drawing)
    {
        ReportItem item;
        item.kind = ReportItem::Kind::Picture;
        item.rect = mm;
        item.picture = ReportPicture(std::move(drawing));
        items().append(item);
    }

private:
    QVector<ReportItem> &items() { return m_doc->pages.last().items; }
    ReportDocument *m_doc;
};

// The chart made by make() drawn into the box: the scene is the box's size in points, so
// the chart's pixel sizes of fonts and pens read as points on paper.
using ChartMaker = std::function<QChart *()>;

ReportDrawing chartDrawing(const QSizeF &mm, ChartMaker make)
{
    return [mm, make](QPainter &painter, const QRectF &box) {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw Error("Charts are drawn only in a program with widgets");
        QGraphicsScene scene;
        QChart *chart = make();
        scene.addItem(chart); // the scene owns it now
        const QSizeF size = mm * PointsPerMm;
        chart->setGeometry(QRectF(QPointF(0, 0), size));
        scene.setSceneRect(QRectF(QPointF(0, 0), size));
        if (chart->layout())
            chart->layout()->activate();
        scene.render(&painter, box, scene.sceneRect(), Qt::IgnoreAspectRatio);
    };
}

QFont chartFont(double points, bool bold = false)
{
    QFont f(ReportFont::resolveFamily("Arial"));
    f.setPixelSize(std::max(1, int(std::lround(points))));
    f.setBold(bold);
    return f;
}

QChart *newChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setTitle(title);
    chart->setTitleFont(chartFont(10, true));
    chart->legend()->setFont(chartFont(8));
    chart->legend()->setAlignment(Qt::AlignTop);
    return chart;
}

void styleAxis(QAbstractAxis *axis)
{
    axis->setLabelsFont(chartFont(7));
    axis->setTitleFont(chartFont(7));
}

// The categories under the bars: day numbers, or the months' short names.
QStringList categories(const ObzorFigures &f)
{
    const QLocale russian(QLocale::Russian);
    QStringList names;
    for (const ObzorPoint &p : f.points)
        names << (f.byMonth ? russian.standaloneMonthName(p.first.month(), QLocale::ShortFormat)
                            : QString::number(p.first.day()));
    return names;
}

QValueAxis *valueAxis(double max)
{
    auto *axis = new QValueAxis;
    axis->setRange(0, max > 0 ? max * 1.08 : 1);
    axis->setLabelFormat("%.0f");
    axis->applyNiceNumbers();
    styleAxis(axis);
    return axis;
}

// Puts the series on the chart with its category axis and a value axis up to max.
void addAxes(QChart *chart, QAbstractBarSeries *series, const QStringList &names, double max,
             Qt::Alignment categoriesAt = Qt::AlignBottom)
{
    chart->addSeries(series);
    auto *categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(names);
    styleAxis(categoryAxis);
    chart->addAxis(categoryAxis, categoriesAt);
    series->attachAxis(categoryAxis);
    QValueAxis *values = valueAxis(max);
    chart->addAxis(values, categoriesAt == Qt::AlignBottom ? Qt::AlignLeft : Qt::AlignBottom);
    series->attachAxis(values);
}

QChart *takingsChart(const ObzorFigures &f)
{
    QChart *chart = newChart(f.byMonth ? "Выручка по месяцам" : "Выручка по дням");
    auto *cash = new QBarSet("Наличные");
    auto *cashless = new QBarSet("Безнал");
    auto *prepaid = new QBarSet("Авансы");
    double max = 0;
    for (const ObzorPoint &p : f.points) {
        // A day whose same-day returns outweigh its takings shows no bar below the axis.
        *cash << std::max(0.0, p.cash);
        *cashless << std::max(0.0, p.cashless);
        *prepaid << std::max(0.0, p.prepaid);
        max = std::max(max, std::max(0.0, p.cash) + std::max(0.0, p.cashless) +
                                std::max(0.0, p.prepaid));
    }
    cash->setColor(CashColor);
    cashless->setColor(CashlessColor);
    prepaid->setColor(PrepaidColor);
    for (QBarSet *s : {cash, cashless, prepaid})
        s->setBorderColor(Qt::transparent);
    auto *series = new QStackedBarSeries;
    series->append({cash, cashless, prepaid});
    series->setBarWidth(0.75);
    addAxes(chart, series, categories(f), max);
    return chart;
}

QChart *printsChart(const ObzorFigures &f)
{
    QChart *chart = newChart(f.byMonth ? "Отпечатано фото по месяцам" : "Отпечатано фото по дням");
    chart->legend()->hide();
    auto *prints = new QBarSet("Отпечатков");
    double max = 0;
    for (const ObzorPoint &p : f.points) {
        *prints << double(p.prints);
        max = std::max(max, double(p.prints));
    }
    prints->setColor(PrintsColor);
    prints->setBorderColor(Qt::transparent);
    auto *series = new QBarSeries;
    series->append(prints);
    series->setBarWidth(0.75);
    addAxes(chart, series, categories(f), max);
    return chart;
}

QChart *goodsChart(const ObzorFigures &f)
{
    QChart *chart = newChart(QString());
    chart->legend()->hide();
    auto *value = new QBarSet("Сумма");
    QStringList names;
    double max = 0;
    // The largest at the top: a horizontal series draws its first category at the bottom.
    for (qsizetype i = f.topGoods.size() - 1; i >= 0; --i) {
        const ObzorGoods &g = f.topGoods[i];
        *value << g.value;
        names << QString::number(i + 1); // the names stand in the table beside

        max = std::max(max, g.value);
    }
    value->setColor(GoodsColor);
    value->setBorderColor(Qt::transparent);
    auto *series = new QHorizontalBarSeries;
    series->append(value);
    series->setBarWidth(0.7);
    addAxes(chart, series, names, max, Qt::AlignLeft);
    return chart;
}

QChart *comparisonChart(const ObzorFigures &now, const ObzorFigures &before)
{
    QChart *chart = newChart(QString());
    auto *was = new QBarSet(Obzor::periodText(before.first, before.last));
    auto *is = new QBarSet(Obzor::periodText(now.first, now.last));
    *was << before.total.gross() << before.total.cashless;
    *is << now.total.gross() << now.total.cashless;
    was->setColor(BeforeColor);
    is->setColor(CashColor);
    auto *series = new QBarSeries;
    series->append({was, is});
    addAxes(chart, series, {"Касса (нал. и авансы)", "Безнал"},
            std::max({now.total.gross(), now.total.cashless, before.total.gross(),
                      before.total.cashless}));
    return chart;
}

// --- the figures as text -----------------------------------------------------------------------

// An amount on the page.
QString money(double v)
{
    return MoneyDisplayText(v, Settings::locale());
}

// The same in the comparison's CSV table, which keeps the form it had before the pages grouped
// the digits.
QString csvMoney(double v)
{
    return moneyText(RoundMoney(v) == 0 ? 0.0 : v);
}

QString plainMoney(double v)
{
    return QString::number(RoundMoney(v) == 0 ? 0.0 : RoundMoney(v), 'f', 2);
}

QString change(double now, double before)
{
    if (RoundMoney(before) == 0)
        return RoundMoney(now) == 0 ? QString("0 %") : QString("—");
    const double percent = std::round((now - before) / std::fabs(before) * 1000) / 10;
    return (percent > 0 ? "+" : "") + generalNumberText(percent) + " %";
}

QString pointLabel(const ObzorFigures &f, const ObzorPoint &p)
{
    if (!f.byMonth)
        return shortDateText(p.first);
    const QLocale russian(QLocale::Russian);
    return russian.standaloneMonthName(p.first.month(), QLocale::LongFormat).toLower() + " " +
           QString::number(p.first.year());
}

void heading(Page &page, const ObzorFigures &f, const QString &title, const QDateTime &now)
{
    page.text(title.isNull() ? "Обзор: " + Obzor::periodText(f.first, f.last) : title, Margin,
              Margin, 200, 14, true);
    page.text("Кадрикс", PageW - Margin - 60, Margin, 60, 10, true, Qt::AlignRight);
    page.text(shortDateText(now.date()) + " " + now.time().toString("hh:mm:ss"),
              PageW - Margin - 60, Margin + 5, 60, 8, false, Qt::AlignRight);
}

struct Comparison
{
    QString name;
    QString now, before, change;
    QString csvNow, csvBefore; // as the CSV cells have them
};

QVector<Comparison> comparison(const ObzorFigures &n, const ObzorFigures &b)
{
    const auto row = [](const QString &name, double now, double before) {
        return Comparison{name,          money(now),      money(before), change(now, before),
                          csvMoney(now), csvMoney(before)};
    };
    return {
        row("Выручка всего", n.total.takings(), b.total.takings()),
        row("Наличные", n.total.cash, b.total.cash),
        row("Безнал", n.total.cashless, b.total.cashless),
        row("Авансы", n.total.prepaid, b.total.prepaid),
        Comparison{"Отпечатано фото", QString::number(n.total.prints),
                   QString::number(b.total.prints), change(n.total.prints, b.total.prints),
                   QString::number(n.total.prints), QString::number(b.total.prints)},
        row("Не оплачено", n.unpaidOrdersAmount + n.unpaidSalesAmount,
            b.unpaidOrdersAmount + b.unpaidSalesAmount),
    };
}

} // namespace

ReportDocument build(const ObzorFigures &f, const ObzorFigures &before)
{
    ReportDocument doc;
    doc.headedTables = true;
    const QDateTime now = Clock::now();
    const auto figures = std::make_shared<const ObzorFigures>(f);
    const auto previous = std::make_shared<const ObzorFigures>(before);
    const double width = PageW - 2 * Margin;

    // 1. The bars.
    {
        Page page(doc);
        heading(page, f, QString(), now);
        page.text(QString("Выручка %1: наличные %2, безнал %3, авансы %4. Отпечатано фото: %5.")
                      .arg(money(f.total.takings()), money(f.total.cash), money(f.total.cashless),
                           money(f.total.prepaid))
                      .arg(f.total.prints),
                  Margin, Margin + 9, width, 10);
        const QRectF takings(Margin, 33, width, 95),
            prints(Margin, 130, width, PageH - Margin - 130);
        page.drawing(takings,
                     chartDrawing(takings.size(), [figures] { return takingsChart(*figures); }));
        page.drawing(prints,
                     chartDrawing(prints.size(), [figures] { return printsChart(*figures); }));
    }

    // 2. The goods, the debts, the year before.
    ReportTable goods{"Десять товаров с наибольшей выручкой", {"№", "Товар", "К-во", "Сумма"}, {}};
    ReportTable unpaid{"Неоплаченные заказы и продажи", {"", "Количество", "Сумма"}, {}};
    ReportTable versus{"Сравнение с тем же периодом год назад",
                       {"", Obzor::periodText(f.first, f.last),
                        Obzor::periodText(before.first, before.last), "Изменение"},
                       {}};
    {
        Page page(doc);
        heading(page, f, QString(), now);
        const double half = (width - 10) / 2, right = Margin + half + 10;
        double y = Margin + 12;
        page.text(goods.subtitle, Margin, y, half, 11, true);
        y += 7;
        const double num = Margin, art = Margin + 8, kol = Margin + 88, sum = Margin + 105;
        page.text("№", num, y, 7, 8, true);
        page.text("Товар", art, y, 78, 8, true);
        page.text("К-во", kol, y, 15, 8, true, Qt::AlignRight);
        page.text("Сумма", sum, y, half - 105, 8, true, Qt::AlignRight);
        y += 4.5;
        page.line(Margin, y, Margin + half, y);
        y += 1;
        for (int i = 0; i < f.topGoods.size(); ++i) {
            const ObzorGoods &g = f.topGoods[i];
            page.text(QString::number(i + 1), num, y, 7, 8);
            page.text(g.art, art, y, 78, 8);
            page.text(QString::number(g.kol), kol, y, 15, 8, false, Qt::AlignRight);
            page.text(money(g.value), sum, y, half - 105, 8, false, Qt::AlignRight);
            goods.rows.append(
                {QString::number(i + 1), g.art, QString::number(g.kol), plainMoney(g.value)});
            y += 4.5;
        }
        if (f.topGoods.isEmpty())
            page.text("Продаж за период не было", art, y, 78, 8);
        if (!f.topGoods.isEmpty()) {
            const QRectF chart(right, Margin + 12, half, 68);
            page.drawing(chart,
                         chartDrawing(chart.size(), [figures] { return goodsChart(*figures); }));
        }

        y = Margin + 90;
        page.text(unpaid.subtitle, Margin, y, half, 11, true);
        page.text("на " + shortDateText(f.last), Margin, y + 5.5, half, 8);
        y += 11;
        page.text("Количество", Margin + 45, y, 25, 8, true, Qt::AlignRight);
        page.text("Сумма", Margin + 72, y, 30, 8, true, Qt::AlignRight);
        y += 4.5;
        page.line(Margin, y, Margin + 102, y);
        y += 1;
        const struct
        {
            QString name;
            int count;
            double amount;
        } debts[] = {{"Фото", f.unpaidOrders, f.unpaidOrdersAmount},
                     {"Товары", f.unpaidSales, f.unpaidSalesAmount},
                     {"Всего", f.unpaidOrders + f.unpaidSales,
                      RoundMoney(f.unpaidOrdersAmount + f.unpaidSalesAmount)}};
        for (const auto &d : debts) {
            const bool total = d.name == "Всего";
            page.text(d.name, Margin, y, 40, 9, total);
            page.text(QString::number(d.count), Margin + 45, y, 25, 9, total, Qt::AlignRight);
            page.text(money(d.amount), Margin + 72, y, 30, 9, total, Qt::AlignRight);
            unpaid.rows.append({d.name, QString::number(d.count), plainMoney(d.amount)});
            y += 5;
        }

        y = Margin + 90;
        page.text(versus.subtitle, right, y, half, 11, true);
        y += 7;
        const double c1 = right + 40, c2 = right + 77, c3 = right + 114;
        page.text(versus.columns[1], c1, y, 35, 8, true, Qt::AlignRight);
        page.text(versus.columns[2], c2, y, 35, 8, true, Qt::AlignRight);
        page.text("Изменение", c3, y, half - 114, 8, true, Qt::AlignRight);
        y += 4.5;
        page.line(right, y, right + half, y);
        y += 1;
        for (const Comparison &c : comparison(f, before)) {
            page.text(c.name, right, y, 40, 9);
            page.text(c.now, c1, y, 35, 9, false, Qt::AlignRight);
            page.text(c.before, c2, y, 35, 9, false, Qt::AlignRight);
            page.text(c.change, c3, y, half - 114, 9, false, Qt::AlignRight);
            versus.rows.append({c.name, c.csvNow, c.csvBefore, c.change});
            y += 5;
        }
        const QRectF chart(right, y + 2, half, PageH - Margin - y - 2);
        page.drawing(chart, chartDrawing(chart.size(), [figures, previous] {
                         return comparisonChart(*figures, *previous);
                     }));
    }

    // 3. The figures of the bars.
    ReportTable days{
        f.byMonth ? "По месяцам" : "По дням",
        {f.byMonth ? "Месяц" : "Дата", "Наличные", "Безнал", "Авансы", "Всего", "Отпечатано фото"},
        {}};
    {
        const double xs[] = {Margin,       Margin + 40,  Margin + 75,
                             Margin + 110, Margin + 145, Margin + 180};
        const double ws[] = {38, 33, 33, 33, 33, 33};
        double y = 0;
        const auto newPage = [&] {
            Page page(doc);
            heading(page, f, QString(), now);
            y = Margin + 12;
            page.text(days.subtitle, Margin, y, 100, 11, true);
            y += 7;
            for (int c = 0; c < 6; ++c)
                page.text(days.columns[c], xs[c], y, ws[c], 8, true,
                          c ? Qt::AlignRight : Qt::AlignLeft);
            y += 4.5;
            page.line(Margin, y, xs[5] + ws[5], y);
            y += 1;
            return page;
        };
        Page page = newPage();
        const auto line = [&](const QString &label, const ObzorPoint &p, bool bold) {
            if (y > PageH - Margin - 6)
                page = newPage();
            const QString cells[] = {label,
                                     money(p.cash),
                                     money(p.cashless),
                                     money(p.prepaid),
                                     money(p.takings()),
                                     QString::number(p.prints)};
            for (int c = 0; c < 6; ++c)
                page.text(cells[c], xs[c], y, ws[c], 8, bold, c ? Qt::AlignRight : Qt::AlignLeft);
            y += 4.5;
        };
        for (const ObzorPoint &p : f.points) {
            line(pointLabel(f, p), p, false);
            days.rows.append(
                {f.byMonth ? p.first.toString("yyyy-MM") : p.first.toString(Qt::ISODate),
                 plainMoney(p.cash), plainMoney(p.cashless), plainMoney(p.prepaid),
                 plainMoney(p.takings()), QString::number(p.prints)});
        }
        page.line(Margin, y, xs[5] + ws[5], y);
        y += 1;
        line("Всего", f.total, true);
    }
    doc.tables = {days, goods, unpaid, versus};
    return doc;
}

ReportDocument render(const QDate &first, const QDate &last)
{
    const ObzorPeriods p = Obzor::figuresAndYearBefore(first, last);
    return build(p.now, p.yearBefore);
}

ReportEntry reportEntry()
{
    ReportEntry e;
    e.name = "TObzor";
    e.caption = "Обзор";
    e.parameters = {{"d1", FieldType::Date, "first date of the period (YYYY-MM-DD)"},
                    {"d2", FieldType::Date, "last date of the period (YYYY-MM-DD)"}};
    e.render = [](const QVariantHash &values, const QString &title) {
        ReportDocument doc = render(values.value("d1").toDate(), values.value("d2").toDate());
        if (!title.isNull())
            for (ReportPage &page : doc.pages)
                if (!page.items.isEmpty())
                    page.items.first().text = title; // the heading is each page's first item
        return doc;
    };
    return e;
}

} // namespace TObzorLayout

} // namespace kadrix
