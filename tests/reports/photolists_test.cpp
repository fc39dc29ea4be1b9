#include "core/store/database.h"
#include "core/report/reportregistry.h"
#include "reports/listreports.h"
#include "reports/tfotoreplayout.h"
#include "ui/datepicker.h"
#include "ui/reportpreview.h"

#include "reportsfixture.h"

#include <QAction>
#include <QPushButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class PhotoAndListsTest : public ReportsTest
{
protected:
    static ReportDocument run(const QString &name, const QVariantHash &values = {})
    {
        const ReportEntry entry =
            name == "Tfotorep" ? TfotorepLayout::reportEntry() : ListReports::reportEntry(name);
        return entry.render(values, QString());
    }
    // The words after the label on the page's last line that begins with it (the header
    // may hold the same label).
    static QStringList lineOf(const QString &page, const QString &label)
    {
        QStringList words;
        for (const QString &line : page.split('\n'))
            if (line.trimmed().startsWith(label))
                words = line.trimmed().mid(label.size()).split(' ', Qt::SkipEmptyParts);
        return words;
    }
};

} // namespace

// 10 and 20 prints 9x13 on one day and 2 spoilt: 30, 2 and 32; the films of both orders.
TEST_F(PhotoAndListsTest, PhotoOutputAddsTheSpoiltPrintsToTheClients)
{
    const ReportDocument doc =
        run("Tfotorep", {{"d1", QDate(2026, 3, 1)}, {"d2", QDate(2026, 3, 1)}});
    const QStringList pages = pdfPages(doc);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].simplified().contains(
        "Акт виполненых работ по печати фотографий за период с 01.03.2026 по 01.03.2026"))
        << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains("9х13"));
    EXPECT_EQ(lineOf(pages[0], "Количество фотографий"),
              (QStringList{"30", "0", "0", "0", "0", "30", "3"}));
    EXPECT_EQ(lineOf(pages[0], "Брак"), (QStringList{"2", "0", "0", "0", "0", "2"}));
    EXPECT_EQ(lineOf(pages[0], "К выдаче"), (QStringList{"32", "0", "0", "0", "0", "32"}));
    EXPECT_EQ(expectCsvMatchesPdf(doc), QVector<int>{3});
    EXPECT_EQ(doc.tables[0].columns, (QStringList{"", "9х13", "10x15", "13x18", "15x20",
                                                  "на паспорт", "Всего", "К-во плёнок"}));
    EXPECT_EQ(doc.tables[0].rows[0],
              (QStringList{"Количество фотографий", "30", "0", "0", "0", "0", "30", "3"}));
}

// Sums over no rows print 0, not blanks.
TEST_F(PhotoAndListsTest, PhotoOutputOfAnEmptyPeriodPrintsZeros)
{
    const ReportDocument doc =
        run("Tfotorep", {{"d1", QDate(2020, 1, 1)}, {"d2", QDate(2020, 1, 31)}});
    const QStringList pages = pdfPages(doc);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(lineOf(pages[0], "Брак"), QStringList(6, "0"));
    EXPECT_EQ(lineOf(pages[0], "К выдаче"), QStringList(6, "0"));
    EXPECT_EQ(doc.tables[0].rows[0],
              (QStringList{"Количество фотографий", "0", "0", "0", "0", "0", "0", "0"}));
    expectCsvMatchesPdf(doc);
}

TEST_F(PhotoAndListsTest, TodaysSalesCountTheGiftToo)
{
    const ReportDocument doc = run("TProdRep", {{"dd", QDate(2026, 3, 15)}});
    const QStringList pages = pdfPages(doc);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].simplified().contains("Реализация товара за 15.03.2026"));
    EXPECT_TRUE(pages[0].contains("Подарочный набор"));
    EXPECT_EQ(lineOf(pages[0], "Всего"), (QStringList{"2", "0", "52,5"}));
    EXPECT_EQ(expectCsvMatchesPdf(doc), QVector<int>{2});
    // The heading names the day asked for, not the day printed.
    const QStringList earlier = pdfPages(run("TProdRep", {{"dd", QDate(2026, 2, 27)}}));
    ASSERT_EQ(earlier.size(), 1);
    EXPECT_TRUE(earlier[0].simplified().contains("Реализация товара за 27.02.2026"));
    EXPECT_FALSE(earlier[0].contains("15.03.2026"));
}

// The album sold on 5 March came back the next day: the day's list still counts it as sold
// and tells, in its own column, how much of the day's sales came back.
TEST_F(PhotoAndListsTest, TodaysSalesShowTheReturnedQuantityApart)
{
    Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Time, Cena, Kol, "
                   "Summa, Podarok, Kbonus, Avans, Dataopl, Timeopl, Back, Databack, Realis) "
                   "VALUES (1, '5/RAM', 205, FALSE, TRUE, '2026-03-05', '15:00:00', 12.5, 2, 25, "
                   "FALSE, 1, 0, '2026-03-05', '15:00:00', FALSE, NULL, FALSE)",
                   {});
    const ReportDocument doc = run("TProdRep", {{"dd", QDate(2026, 3, 5)}});
    const QStringList pages = pdfPages(doc);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("Возврат"));
    EXPECT_EQ(expectCsvMatchesPdf(doc), QVector<int>{2});
    QStringList rows;
    for (const QStringList &row : doc.tables[0].rows)
        rows << row.join('|');
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"Альбом синий|1|1|45|45|Без скидки",
                                 "Рамка 10x15|2|0|12.5|25|Без скидки"}))
        << doc.tables[0].columns.join('|').toStdString();
    EXPECT_EQ(lineOf(pages[0], "Альбом синий"),
              (QStringList{"1", "1", "45", "45", "Без", "скидки"}));
    EXPECT_EQ(lineOf(pages[0], "Всего"), (QStringList{"3", "1", "70"}));
}

TEST_F(PhotoAndListsTest, UnpaidGoodsTellCashFromCashlessWithThePhoneToRing)
{
    Database::exec("UPDATE klient SET Telephone = '+7 912 345-67-89' WHERE Kodkl = 3", {});
    const ReportDocument doc = run("TNeoplTovRep");
    const QStringList pages = pdfPages(doc);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].simplified().contains("Неоплаченный товар на 15.03.2026"));
    EXPECT_TRUE(pages[0].contains("+7 912 345-67-89"));
    EXPECT_EQ(expectCsvMatchesPdf(doc), QVector<int>{2});
    ASSERT_EQ(doc.tables[0].columns, (QStringList{"Название", "К-во", "Цена", "Сумма", "Скидка",
                                                  "Клиент", "Телефон", "заказ от", "Расчёт"}));
    QStringList settlement;
    for (const QStringList &row : doc.tables[0].rows)
        settlement << row[5] + " (" + row[6] + "): " + row[8];
    settlement.sort();
    EXPECT_EQ(settlement, (QStringList{"Петров Пётр (): наличный расчёт",
                                       "Школа номер 5 (+7 912 345-67-89): безналичный расчет"}));
    EXPECT_EQ(lineOf(pages[0], "Всього"), (QStringList{"3", "37,5"}));
}

// An order taken in but not printed is listed with no prints and its films; paid ones not.
// Each row tells what is owed (Cena, already net of the prepayment) and whom to ring, and the
// list totals the debt; a prepayment larger than the order is a negative amount, taken off.
TEST_F(PhotoAndListsTest, UnpaidPhotosListTheOrderNotPrintedYetWithTheDebtAndPhone)
{
    Database::exec("UPDATE klient SET Telephone = '8-800-555' WHERE Kodkl = 2", {});
    Database::exec("UPDATE hisfoto SET Cena = 12.3 WHERE Ko = 103", {});
    const ReportDocument doc = run("Tneoplfotorep");
    const QStringList pages = pdfPages(doc);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].simplified().contains("Неоплаченные фотографии на 15.03.2026"));
    EXPECT_TRUE(pages[0].contains("15x22"));
    EXPECT_TRUE(pages[0].contains("8-800-555"));
    EXPECT_FALSE(pages[0].contains("Иванов Иван"));
    EXPECT_EQ(expectCsvMatchesPdf(doc), QVector<int>{2});
    QStringList rows;
    for (const QStringList &row : doc.tables[0].rows)
        rows << row.join('|');
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"0|0|0|0|0|0|3|12.30|Школа номер 5|2026-03-14|безнал.|",
                                 "20|0|0|0|0|20|2|80.00|Петров Пётр|2026-03-01|нал.|8-800-555"}));
    EXPECT_EQ(lineOf(pages[0], "Всего"), (QStringList{"20", "5", "92,30"}));

    // A large debt reads as money on the page; the CSV keeps its plain figure.
    Database::exec("UPDATE hisfoto SET Cena = 1234567.5 WHERE Ko = 103", {});
    const ReportDocument large = run("Tneoplfotorep");
    // (pdftotext reads the thin space as a space)
    const QString page = pdfPages(large)[0];
    EXPECT_TRUE(page.contains(" 1 234 567,50 ")) << page.toStdString();
    EXPECT_EQ(lineOf(page, "Всего"), (QStringList{"20", "5", "1", "234", "647,50"}));
    rows.clear();
    for (const QStringList &row : large.tables[0].rows)
        rows << row[7];
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"1234567.50", "80.00"}));

    Database::exec("UPDATE hisfoto SET Cena = -100 WHERE Ko = 103", {});
    EXPECT_EQ(lineOf(pdfPages(run("Tneoplfotorep"))[0], "Всего"),
              (QStringList{"20", "5", "-20,00"}));
}

TEST_F(PhotoAndListsTest, ListsWithoutUnpaidItemsPrintTheirHeaders)
{
    Database::exec("UPDATE prosklad SET Oplata = TRUE", {});
    Database::exec("UPDATE hisfoto SET Oplata = TRUE", {});
    for (const QString &name : {QString("TNeoplTovRep"), QString("Tneoplfotorep")}) {
        const ReportDocument doc = run(name);
        const QStringList pages = pdfPages(doc);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(pages[0].contains("Скидка") || pages[0].contains("Дата заказа"));
        EXPECT_EQ(expectCsvMatchesPdf(doc), QVector<int>{0});
    }
}

// The period screen stays open for the next period; the list commands of the menu preview
// their layouts.
TEST_F(PhotoAndListsTest, DateScreenAndListCommands)
{
    for (const QString &name : ListReports::names())
        ReportRegistry::add(ListReports::reportEntry(name));
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QWidget *top = findScreen("TTopForm");
    QStringList seen;
    const auto readPreview = [&](QWidget *w) {
        auto *preview = qobject_cast<ReportPreview *>(w);
        ASSERT_NE(preview, nullptr);
        seen << preview->windowTitle() + ": " +
                    QString::number(preview->document().tables.value(0).rows.size());
        preview->close();
    };
    whenModal("TfmDate", [&](QWidget *screen) {
        EXPECT_EQ(screen->windowTitle(), "Дата отчёта");
        find<DatePicker>(screen, "DateRep1")->setDate(QDate(2026, 3, 1));
        find<DatePicker>(screen, "DateRep2")->setDate(QDate(2026, 3, 1));
        whenModal("ReportPreview", readPreview);
        click(find<QPushButton>(screen, "BitBtn1"));
        EXPECT_TRUE(screen->isVisible());
        screen->close();
    });
    click(find<QAction>(top, "N19"));
    whenModal("TfmDate", [&](QWidget *screen) {
        EXPECT_EQ(find<DatePicker>(screen, "DateRep1")->date(), QDate(2026, 3, 1));
        screen->close();
    });
    click(find<QAction>(top, "N19"));
    for (const char *item : {"N20", "N21", "N22"}) {
        whenModal("ReportPreview", readPreview);
        click(find<QAction>(top, item));
    }
    EXPECT_EQ(seen, (QStringList{"Отчёт по отпечатанным фото: 3", "Отчёт по проданным товарам: 2",
                                 "Неоплаченные товары: 2", "Неоплаченные фото: 2"}));
}
