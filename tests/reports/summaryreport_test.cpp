#include "reports/svodreport.h"
#include "reports/tfmsvodrep.h"
#include "ui/datepicker.h"
#include "ui/reportpreview.h"

#include "reportsfixture.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

using SummaryReportTest = ReportsTest;

ReportDocument run(SvodReport::Kind kind, const QDate &first, const QDate &last)
{
    SvodReport report(kind);
    return report.render(first, last);
}

int partPage(SvodReport::Kind kind, const QString &part)
{
    return int(SvodReport::partNames(kind).indexOf(part));
}

const QDate March(int day)
{
    return QDate(2026, 3, day);
}

} // namespace

// The order of 1 March paid on 2 March: unpaid on the 1st, a later payment on the 2nd.
TEST_F(SummaryReportTest, OrderPaidNextDayIsUnpaidOnItsDayAndAnEarlierOrderOnThePaymentDay)
{
    const ReportDocument first = run(SvodReport::Photos, March(1), March(1));
    QStringList pages = partPages(first);
    ASSERT_EQ(pages.size(), 6);
    EXPECT_TRUE(pages[1].contains("Период с 01.03.2026 по 01.03.2026"))
        << "the title goes to the first part printed";
    const int unpaid = partPage(SvodReport::Photos, "TPrint2");
    const int earlier = partPage(SvodReport::Photos, "TPrint3");
    EXPECT_TRUE(pages[unpaid].contains("Неоплаченное фото"));
    EXPECT_TRUE(pages[unpaid].contains("Иванов Иван"));
    EXPECT_TRUE(pages[unpaid].contains("Петров Пётр"));
    EXPECT_FALSE(pages[earlier].contains("Иванов Иван"));
    EXPECT_FALSE(pages[0].contains("Иванов Иван")) << "not paid on the day it was taken";
    EXPECT_EQ(expectCsvMatchesPdf(first), (QVector<int>{0, 2, 0, 0, 0, 0}));
    EXPECT_TRUE(pages[unpaid].contains("Сумм "));
    EXPECT_FALSE(pages[unpaid].contains("Итого за")) << "no subtotals for one day";
    EXPECT_TRUE(pages[earlier].isEmpty()) << "a part without rows is left out";

    const ReportDocument second = run(SvodReport::Photos, March(2), March(2));
    pages = partPages(second);
    ASSERT_EQ(pages.size(), 6);
    EXPECT_TRUE(pages[earlier].contains("Оплата за ранее заказанные фото"));
    EXPECT_TRUE(pages[earlier].contains("Иванов Иван"));
    EXPECT_FALSE(pages[unpaid].contains("Иванов Иван"));
    EXPECT_EQ(expectCsvMatchesPdf(second), (QVector<int>{0, 0, 1, 0, 0, 0}));
    // The columns and totals of a photo part, and the header of the unpaid part.
    EXPECT_TRUE(pages[earlier].contains("15x20"));
    EXPECT_EQ(second.tables[earlier].rows[0],
              (QStringList{"10", "0", "0", "0", "0", "Стандартный", "1", "0", "Без скидки", "50",
                           "2026-03-01", "2026-03-02", "Иванов Иван"}));
}

// A sale paid the same day and returned the next is only a return; the gift for 1000 photos
// is a free sale and a gift for prints.
TEST_F(SummaryReportTest, ReturnedSaleAndTheGiftForAThousandPhotos)
{
    const int sameDay = partPage(SvodReport::Goods, "TProd1");
    const int returned = partPage(SvodReport::Goods, "TProd4");
    const int gifts = partPage(SvodReport::Goods, "TProd5");

    const ReportDocument saleDay = run(SvodReport::Goods, March(5), March(5));
    QStringList pages = partPages(saleDay);
    ASSERT_EQ(pages.size(), 7);
    EXPECT_FALSE(pages[sameDay].contains("Альбом синий"));
    EXPECT_FALSE(pages[returned].contains("Альбом синий"));
    expectCsvMatchesPdf(saleDay);

    const ReportDocument returnDay = run(SvodReport::Goods, March(6), March(6));
    pages = partPages(returnDay);
    EXPECT_TRUE(pages[returned].contains("Возврат товара"));
    EXPECT_TRUE(pages[returned].contains("Альбом синий"));
    EXPECT_EQ(expectCsvMatchesPdf(returnDay), (QVector<int>{0, 0, 0, 1, 0, 0, 0}));

    const ReportDocument giftDay = run(SvodReport::Goods, March(15), March(15));
    pages = partPages(giftDay);
    EXPECT_TRUE(pages[gifts].contains("Назва"));
    EXPECT_TRUE(pages[gifts].contains("Подарочный набор"));
    EXPECT_EQ(expectCsvMatchesPdf(giftDay), (QVector<int>{0, 1, 0, 0, 1, 0, 0}));

    const ReportDocument giftsReport = run(SvodReport::Gifts, March(15), March(15));
    pages = partPages(giftsReport);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[1].contains("Подарки клиентам за печать 1000 и более фото"));
    EXPECT_TRUE(pages[1].contains("Подарочный набор"));
    EXPECT_TRUE(pages[1].contains("1010"));
    EXPECT_FALSE(pages[1].contains("Петров Пётр")) << "a gift not chosen yet has no card";
    EXPECT_EQ(expectCsvMatchesPdf(giftsReport), (QVector<int>{0, 1}));
}

// Gifts for prints go by the order's date, and show the movement's date and the seller. The
// passport paper used for the order and spoilt on it leaves under the order's number as the
// gift does, and is no gift.
TEST_F(SummaryReportTest, GiftsForPrintsFollowTheOrdersDate)
{
    Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Data, Summa) "
                   "VALUES ('0/PASP', 'Бумага Olympus', 'лист', 100, 0, 3, '2026-01-01', 0)",
                   {});
    for (const char *day : {"2026-03-01", "2026-03-02"}) // used, then spoilt
        Database::exec("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, "
                       "Kfil) VALUES (101, '0/PASP', 4, 4, 3, ?, '12:00:00', 2, 1)",
                       {QString(day)});
    const ReportDocument orderDay = run(SvodReport::Gifts, March(1), March(1));
    const QStringList pages = partPages(orderDay);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains("Подарки при печати фото"));
    EXPECT_TRUE(pages[0].contains("Рамка 10x15"));
    EXPECT_TRUE(pages[0].contains("02.03.2026"));
    EXPECT_TRUE(pages[0].contains("Коваль Оксана"));
    EXPECT_EQ(expectCsvMatchesPdf(orderDay), (QVector<int>{1, 0}));
    EXPECT_EQ(orderDay.tables[0].rows[0], (QStringList{"Рамка 10x15", "1", "12.5", "2026-03-02",
                                                       "Иванов Иван", "10", "Коваль Оксана"}));
    EXPECT_FALSE(pages[0].contains("Бумага Olympus"));
    EXPECT_EQ(orderDay.tables[0].rows.size(), 1);

    const ReportDocument movementDay = run(SvodReport::Gifts, March(2), March(2));
    EXPECT_EQ(expectCsvMatchesPdf(movementDay), (QVector<int>{0, 0}));
}

// A period without data prints the first part alone, with the period title, its subtitle,
// headers and totals; the CSV still lists every part, without rows.
TEST_F(SummaryReportTest, EmptyPeriodPrintsTheFirstPartOnly)
{
    for (int k = SvodReport::Goods; k <= SvodReport::Gifts; ++k) {
        const auto kind = SvodReport::Kind(k);
        SCOPED_TRACE(SvodReport::compositeName(kind).toStdString());
        const ReportDocument doc = run(kind, QDate(2020, 1, 1), QDate(2020, 1, 31));
        const QStringList pages = pdfPages(doc);
        const QStringList parts = SvodReport::partNames(kind);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(pages[0].simplified().contains(SvodReport::subtitle(parts[0]).simplified()));
        EXPECT_TRUE(pages[0].contains("Кадрикс"));
        EXPECT_TRUE(pages[0].contains("Клиент"));
        EXPECT_TRUE(pages[0].contains("Период с 01.01.2020 по 31.01.2020"));
        EXPECT_TRUE(pages[0].contains("Всего"));
        EXPECT_FALSE(pages[0].contains("Итого за"));
        ASSERT_EQ(doc.tables.size(), parts.size());
        for (int rows : expectCsvMatchesPdf(doc))
            EXPECT_EQ(rows, 0);
    }
}

// A period of several days lists each part day by day (by the day the part selects on: the
// order's, the payment's, the return's), each day with its subtotal, then the part's total; the
// CSV keeps the detail lines only.
TEST_F(SummaryReportTest, PeriodShowsSubtotalsPerDay)
{
    // A second unpaid order, on 3 March: 5 prints 10x15 for 30.
    Database::exec(
        "INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, Data, Time, Ko, "
        "Kodtarif, Avans, Pasp, Kolkadr, F9x13, F10x15, F13x18, F15x22, Dataopl, Timeopl, Realis) "
        "VALUES (3, 0, 1, 30, FALSE, FALSE, FALSE, '2026-03-03', '10:00:00', 104, 3, 0, 0, 5, 0, "
        "5, 0, 0, NULL, NULL, FALSE)",
        {});
    const ReportDocument photos = run(SvodReport::Photos, March(1), March(6));
    const QString unpaid = partPages(photos)[partPage(SvodReport::Photos, "TPrint2")].simplified();
    const QStringList inOrder = {"Петров Пётр", "Итого за 01.03.2026 20 0 0 0 0 2 80",
                                 "Школа номер 5", "Итого за 03.03.2026 0 5 0 0 0 0 30",
                                 "Всего 20 5 0 0 0 2 110"};
    qsizetype at = 0;
    for (const QString &text : inOrder) {
        const qsizetype found = unpaid.indexOf(text, at);
        EXPECT_GE(found, at) << text.toStdString() << " in\n" << unpaid.toStdString();
        at = std::max(at, found);
    }
    EXPECT_EQ(expectCsvMatchesPdf(photos), (QVector<int>{0, 2, 1, 0, 0, 0}));

    // The return goes by its own day.
    const ReportDocument goods = run(SvodReport::Goods, March(1), March(31));
    const QString returns = partPages(goods)[partPage(SvodReport::Goods, "TProd4")].simplified();
    EXPECT_TRUE(returns.contains("Итого за 06.03.2026 1 45")) << returns.toStdString();
    const QString unpaidGoods =
        partPages(goods)[partPage(SvodReport::Goods, "TProd2")].simplified();
    EXPECT_LT(unpaidGoods.indexOf("Итого за 12.03.2026 2 25"),
              unpaidGoods.indexOf("Итого за 15.03.2026 1 12,5"));
    expectCsvMatchesPdf(goods);
}

// The screen: "На дату" uses DateTimePicker3 for both ends, "За период" the two pickers.
TEST_F(SummaryReportTest, ScreenReportsOnADateOrForAPeriod)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QStringList titles;
    const auto readPreview = [&](QWidget *w) {
        auto *preview = qobject_cast<ReportPreview *>(w);
        ASSERT_NE(preview, nullptr);
        titles << preview->windowTitle();
        const auto texts = preview->document().texts();
        titles << (texts.isEmpty() ? QString() : texts.first().text);
        preview->close();
    };
    whenModal("TfmSvodRep", [&](QWidget *screen) {
        auto *p1 = find<DatePicker>(screen, "DateTimePicker1");
        auto *p2 = find<DatePicker>(screen, "DateTimePicker2");
        auto *p3 = find<DatePicker>(screen, "DateTimePicker3");
        EXPECT_EQ(p3->date(), March(15)) << "today on opening";
        EXPECT_TRUE(p1->isEnabled() && p2->isEnabled() && p3->isEnabled());
        click(find<QRadioButton>(screen, "RG1_0"));
        EXPECT_FALSE(p1->isEnabled());
        p3->setDate(March(1));
        whenModal("ReportPreview", readPreview);
        click(find<QPushButton>(screen, "Button2"));
        click(find<QRadioButton>(screen, "RG1_1"));
        EXPECT_FALSE(p3->isEnabled());
        p1->setDate(March(1));
        p2->setDate(March(6));
        whenModal("ReportPreview", readPreview);
        click(find<QPushButton>(screen, "Button1"));
        whenModal("ReportPreview", readPreview);
        click(find<QPushButton>(screen, "Button3"));
        screen->close();
    });
    click(find<QAction>(findScreen("TTopForm"), "N23"));
    EXPECT_EQ(titles,
              (QStringList{"Сводный отчёт по фото", "Период с 01.03.2026 по 01.03.2026",
                           "Сводный отчёт по товару", "Период с 01.03.2026 по 06.03.2026",
                           "Сводный отчёт по подаркам", "Период с 01.03.2026 по 06.03.2026"}));
    // The radio group keeps its choice; the pickers are today's again.
    whenModal("TfmSvodRep", [&](QWidget *screen) {
        EXPECT_TRUE(find<QRadioButton>(screen, "RG1_1")->isChecked());
        EXPECT_EQ(find<DatePicker>(screen, "DateTimePicker1")->date(), March(15));
        screen->close();
    });
    click(find<QAction>(findScreen("TTopForm"), "N23"));
}
