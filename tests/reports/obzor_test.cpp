// The owner's overview on a demonstration shop: its figures are those of the cash desk, of the
// summary report and of the photo output report to the kopeck, day by day and month by month,
// on either store; and its screen shows a month or a year.
#include "cash/cashsums.h"
#include "core/demodata.h"
#include "core/money.h"
#include "reports/obzor.h"
#include "reports/svodreport.h"
#include "reports/tfotoreplayout.h"
#include "reports/tobzorlayout.h"
#include "ui/reportpreview.h"

#include "support/harness.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace kadrix;
using namespace kadrix::test;

namespace {

// A year of a shop's work ending on 14 March 2026, the day before the harness's today.
class ObzorTest : public ScreenTest
{
protected:
    void seed() override { fillDemo(DemoSizes{}); }

    // The sum of a column of a report table's rows, in kopecks.
    static qint64 columnKopecks(const ReportTable &t, const QString &column)
    {
        const qsizetype c = t.columns.indexOf(column);
        EXPECT_GE(c, 0) << column.toStdString();
        qint64 sum = 0;
        for (const QStringList &row : t.rows)
            sum += Kopecks(row.value(c).toDouble());
        return sum;
    }
    static const ReportTable &part(const ReportDocument &doc, const QString &name)
    {
        for (const ReportTable &t : doc.tables)
            if (t.subtitle == SvodReport::subtitle(name))
                return t;
        static const ReportTable none;
        ADD_FAILURE() << "no part " << name.toStdString();
        return none;
    }
};

} // namespace

TEST_F(ObzorTest, MonthAgreesWithTheCashDeskAndTheReportsToTheKopeck)
{
    const QDate first(2026, 2, 1), last(2026, 2, 28);
    const ObzorFigures f = Obzor::figures(first, last);
    ASSERT_FALSE(f.byMonth);
    ASSERT_EQ(f.points.size(), 28);

    // Day by day, the cash desk's own sums.
    for (const ObzorPoint &p : f.points) {
        SCOPED_TRACE(p.first.toString(Qt::ISODate).toStdString());
        const CashSums s = CashDesk::sums(p.first);
        EXPECT_EQ(Kopecks(p.gross()), Kopecks(s.gross()));
        EXPECT_EQ(Kopecks(p.prepaid), Kopecks(s.fotoAvans + s.prodAvans));
        EXPECT_EQ(Kopecks(p.cash), Kopecks(s.foto + s.prod - s.back));
    }
    // The demo month has each kind of money, so none of the sums above is trivially 0.
    EXPECT_GT(f.total.cash, 0);
    EXPECT_GT(f.total.prepaid, 0);
    EXPECT_GT(f.total.cashless, 0);

    // The summary report: its cashless parts and its unpaid parts.
    SvodReport photos(SvodReport::Photos), goods(SvodReport::Goods);
    const ReportDocument p = photos.render(first, last), g = goods.render(first, last);
    EXPECT_EQ(Kopecks(f.total.cashless), columnKopecks(part(p, "TPrint6"), "Сумма") +
                                             columnKopecks(part(g, "TProd7"), "Сумма"));
    EXPECT_EQ(f.unpaidOrders, part(p, "TPrint2").rows.size());
    EXPECT_EQ(Kopecks(f.unpaidOrdersAmount), columnKopecks(part(p, "TPrint2"), "Сумм"));
    EXPECT_EQ(f.unpaidSales, part(g, "TProd2").rows.size());
    EXPECT_EQ(Kopecks(f.unpaidSalesAmount), columnKopecks(part(g, "TProd2"), "Сумма"));
    EXPECT_GT(f.unpaidOrders, 0);

    // The photo output report's prints of the month.
    const ReportDocument fotorep =
        TfotorepLayout::reportEntry().render({{"d1", first}, {"d2", last}}, QString());
    const ReportTable &prints = fotorep.tables.first();
    EXPECT_EQ(QString::number(f.total.prints), prints.rows[0][prints.columns.indexOf("Всего")]);

    // The ten goods: the highest value first, ten at most.
    ASSERT_FALSE(f.topGoods.isEmpty());
    EXPECT_LE(f.topGoods.size(), 10);
    for (int i = 1; i < f.topGoods.size(); ++i)
        EXPECT_GE(f.topGoods[i - 1].value, f.topGoods[i].value);

    // The document prints the same figures: the table of the days and its total.
    const ReportDocument doc =
        TObzorLayout::build(f, Obzor::figures(Obzor::yearBefore(first), Obzor::yearBefore(last)));
    const ReportTable &days = doc.tables[0];
    ASSERT_EQ(days.rows.size(), 28);
    EXPECT_EQ(columnKopecks(days, "Всего"), Kopecks(f.total.takings()));
    EXPECT_EQ(days.rows[0][0], "2026-02-01");
}

// A year by months: each month is that month's own overview; the year before is empty.
TEST_F(ObzorTest, YearByMonthsAddsTheMonths)
{
    const QDate first(2025, 3, 15), last(2026, 3, 14);
    const ObzorFigures year = Obzor::figures(first, last);
    ASSERT_TRUE(year.byMonth);
    ASSERT_EQ(year.points.size(), 13); // 15 March … 14 March: parts of March at both ends
    for (int i : {0, 5, 12}) {
        const ObzorPoint &m = year.points[i];
        SCOPED_TRACE(m.first.toString(Qt::ISODate).toStdString());
        const ObzorFigures month = Obzor::figures(m.first, m.last);
        EXPECT_EQ(Kopecks(m.cash), Kopecks(month.total.cash));
        EXPECT_EQ(Kopecks(m.prepaid), Kopecks(month.total.prepaid));
        EXPECT_EQ(Kopecks(m.cashless), Kopecks(month.total.cashless));
        EXPECT_EQ(m.prints, month.total.prints);
    }
    EXPECT_EQ(year.points[0].first, first);
    EXPECT_EQ(year.points[12].last, last);
    const ObzorFigures before = Obzor::figures(Obzor::yearBefore(first), Obzor::yearBefore(last));
    EXPECT_EQ(before.total.takings(), 0);
    EXPECT_EQ(before.total.prints, 0);
    const ReportDocument doc = TObzorLayout::build(year, before);
    EXPECT_EQ(doc.tables[0].rows.size(), 13);
    EXPECT_EQ(doc.tables[3].rows[0].last(), "—") << "no change against nothing";
}

// The year before read in the same statements as the period is the same as read on its own:
// where the two periods meet (a year) and where they overlap (longer), each deal counts in
// the periods of its day only, and its being unpaid is judged at each period's own end.
TEST_F(ObzorTest, TheYearBeforeReadWithThePeriodIsItsOwnOverview)
{
    const auto expectSame = [](const ObzorFigures &a, const ObzorFigures &b) {
        ASSERT_EQ(a.points.size(), b.points.size());
        for (int i = 0; i < a.points.size(); ++i) {
            SCOPED_TRACE(a.points[i].first.toString(Qt::ISODate).toStdString());
            EXPECT_EQ(Kopecks(a.points[i].cash), Kopecks(b.points[i].cash));
            EXPECT_EQ(Kopecks(a.points[i].prepaid), Kopecks(b.points[i].prepaid));
            EXPECT_EQ(Kopecks(a.points[i].cashless), Kopecks(b.points[i].cashless));
            EXPECT_EQ(a.points[i].prints, b.points[i].prints);
        }
        EXPECT_EQ(Kopecks(a.total.takings()), Kopecks(b.total.takings()));
        EXPECT_EQ(a.unpaidOrders, b.unpaidOrders);
        EXPECT_EQ(Kopecks(a.unpaidOrdersAmount), Kopecks(b.unpaidOrdersAmount));
        EXPECT_EQ(a.unpaidSales, b.unpaidSales);
        EXPECT_EQ(Kopecks(a.unpaidSalesAmount), Kopecks(b.unpaidSalesAmount));
    };
    // The demo's days run from 15 March 2025 to 14 March 2026.
    const struct
    {
        QDate first, last;
    } periods[] = {{{2025, 9, 15}, {2026, 9, 14}}, // a year: the year before ends the day before
                   {{2025, 3, 15}, {2026, 9, 14}}, // eighteen months: the two overlap
                   {{2026, 2, 1}, {2026, 2, 28}}}; // a month: apart
    for (const auto &c : periods) {
        SCOPED_TRACE(c.first.toString(Qt::ISODate).toStdString());
        const ObzorPeriods both = Obzor::figuresAndYearBefore(c.first, c.last);
        const ObzorFigures now = Obzor::figures(c.first, c.last);
        const ObzorFigures before =
            Obzor::figures(Obzor::yearBefore(c.first), Obzor::yearBefore(c.last));
        expectSame(both.now, now);
        expectSame(both.yearBefore, before);
        ASSERT_EQ(both.now.topGoods.size(), now.topGoods.size());
        for (int i = 0; i < now.topGoods.size(); ++i) {
            EXPECT_EQ(both.now.topGoods[i].art, now.topGoods[i].art);
            EXPECT_EQ(Kopecks(both.now.topGoods[i].value), Kopecks(now.topGoods[i].value));
        }
        EXPECT_TRUE(both.yearBefore.topGoods.isEmpty());
    }
    // The year before of the year and of the eighteen months has deals, paid and unpaid.
    const ObzorFigures before =
        Obzor::figuresAndYearBefore({2025, 9, 15}, {2026, 9, 14}).yearBefore;
    EXPECT_GT(before.total.takings(), 0);
    EXPECT_GT(before.unpaidOrders, 0);
}

// The screen: the current month at first, or the whole year; the charts draw on a page.
TEST_F(ObzorTest, ScreenShowsAMonthOrAYearWithItsCharts)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QStringList headings;
    int drawn = 0;
    const auto readPreview = [&](QWidget *w) {
        auto *preview = qobject_cast<ReportPreview *>(w);
        ASSERT_NE(preview, nullptr);
        const ReportDocument &doc = preview->document();
        headings << preview->windowTitle() << doc.texts().first().text;
        // The first page's charts paint something other than white.
        QImage image(297 * 2, 210 * 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        doc.paintPage(painter, 0, 2);
        painter.end();
        for (int y = 80; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    ++drawn;
        preview->close();
    };
    whenModal("TfmObzor", [&](QWidget *screen) {
        auto *month = find<QComboBox>(screen, "CBMonth");
        EXPECT_EQ(month->currentIndex(), 2) << "March, the current month";
        EXPECT_EQ(find<QSpinBox>(screen, "SEYear")->value(), 2026);
        whenModal("ReportPreview", readPreview);
        click(find<QPushButton>(screen, "BtnShow"));
        click(find<QRadioButton>(screen, "RBYear"));
        EXPECT_FALSE(month->isEnabled());
        find<QSpinBox>(screen, "SEYear")->setValue(2025);
        whenModal("ReportPreview", readPreview);
        click(find<QPushButton>(screen, "BtnShow"));
        screen->close();
    });
    click(find<QAction>(findScreen("TTopForm"), "NObzor"));
    EXPECT_EQ(headings, (QStringList{"Обзор", "Обзор: март 2026", "Обзор", "Обзор: 2025 год"}));
    EXPECT_GT(drawn, 1000);
}
