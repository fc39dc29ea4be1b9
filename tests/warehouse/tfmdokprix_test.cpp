#include "warehouse/warehousefixture.h"

#include "core/amountinwords.h"
#include "core/engine/dataset.h"
#include "core/report/reportregistry.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "support/gridmouse.h"
#include "support/screencontrols.h"
#include "ui/datepicker.h"
#include "ui/dbedit.h"
#include "ui/dbgrid.h"
#include "ui/reportpreview.h"
#include "ui/screenlink.h"
#include "ui/windowsizes.h"
#include "warehouse/tfmdokprix.h"
#include "warehouse/tfmostdate.h"
#include "warehouse/tskladostlayout.h"

using namespace kadrix;

namespace {

class WarehouseDocumentsTest : public test::WarehouseTest
{
protected:
    // Three headers in table order: a receipt "31", a transfer "R-7", a second receipt "31".
    void seedMore() override
    {
        const struct
        {
            int ko;
            const char *nnak, *tip, *prim;
            double total;
        } headers[] = {{20, "31", "P", "Поставщик Альфа", 200},
                       {21, "R-7", "R", "Точка на рынке", 40},
                       {22, "31", "P", "Поставщик Альфа", 45}};
        for (const auto &h : headers)
            Database::exec(
                "INSERT INTO nakladna (Ko, Nnak, Sumstr, Tip, Prim, Data) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {h.ko, h.nnak, AmountInWords(h.total), h.tip, h.prim, QDate(2026, 3, 14)});
        const struct
        {
            int ko;
            const char *kart;
            int koper, kol;
            double cena;
        } lines[] = {{20, "A1", 1, 2, 100}, {21, "B2", 2, 2, 20}, {22, "C3", 1, 1, 45}};
        for (const auto &l : lines)
            Database::exec("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, "
                           "Kfil) VALUES (?, ?, ?, ?, ?, ?, '12:00:00', 1, 2)",
                           {l.ko, l.kart, l.koper, l.kol, l.cena, QDate(2026, 3, 14)});
    }

    // Opens the documents screen from the warehouse menu; fn works in it.
    void inDocuments(const std::function<void(TfmdokPrix *)> &fn)
    {
        inWarehouse([&](TfmSklad *sklad) {
            EXPECT_FALSE(sklad->N6->isEnabled()); // the stock at a date stays disabled here
            whenModal("TfmdokPrix", [fn](QWidget *w) {
                fn(qobject_cast<TfmdokPrix *>(w));
                w->close();
            });
            click(find<QAction>(sklad, "N5"));
        });
    }

    // Clicks a button that previews a document and returns the preview's caption and texts.
    QStringList previewed(QPushButton *button, QString *caption)
    {
        QStringList texts;
        whenModal("ReportPreview", [&](QWidget *w) {
            auto *preview = qobject_cast<ReportPreview *>(w);
            *caption = preview->windowTitle();
            for (const auto &t : preview->document().texts())
                texts << t.text;
            preview->close();
        });
        click(button);
        return texts;
    }
};

} // namespace

// The list holds every header, transfers too, in table order; the words follow the current
// header; each button previews its document for the current number, both headers of "31"
// together, and closing the screen closes the header table.
TEST_F(WarehouseDocumentsTest, PreviewsTheWaybillAndTagsOfTheChosenNumber)
{
    TfmdokPrix *screen = nullptr;
    inDocuments([&](TfmdokPrix *w) {
        screen = w;
        EXPECT_EQ(w->windowTitle(), "Приходные документы");
        ASSERT_EQ(w->DBGrid1->rowCount(), 3);
        EXPECT_EQ(w->DBGrid1->cellText(0, 0), "31");
        EXPECT_EQ(w->DBGrid1->cellText(1, 0), "R-7");
        EXPECT_EQ(w->DBGrid1->cellText(2, 0), "31");
        EXPECT_EQ(w->DBEdit1->text(), AmountInWords(200));
        EXPECT_TRUE(w->DBEdit1->isReadOnly());

        QString caption;
        QStringList texts = previewed(w->Button1, &caption);
        EXPECT_EQ(caption, "Накладная");
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first(), "НАКЛАДНАЯ № 31");
        EXPECT_TRUE(texts.contains("Альбом"));
        EXPECT_TRUE(texts.contains("Плёнка"));
        EXPECT_FALSE(texts.contains("Батарейка"));

        w->Table1->next(); // the transfer
        EXPECT_EQ(w->DBEdit1->text(), AmountInWords(40));
        texts = previewed(w->Button2, &caption);
        EXPECT_EQ(caption, "Ценники");
        EXPECT_EQ(texts,
                  (QStringList{"ЦЕННИКИ ПО НАКЛАДНОЙ № R-7", "Батарейка", "B2", "20,00", "руб."}));
    });
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->Table1->isOpen());
}

// With no header at all the buttons print nothing.
TEST_F(WarehouseDocumentsTest, NoHeaderNoDocument)
{
    Database::exec("DELETE FROM nakladna");
    inDocuments([&](TfmdokPrix *w) {
        EXPECT_EQ(w->DBGrid1->rowCount(), 0);
        click(w->Button1); // a preview nobody expects would fail the test
        click(w->Button2);
    });
}

// The stock-at-date screen opens at today and lists Qvibor's rows ordered by code: for the
// 13th, the cards' rows and the movements of the 14th.
TEST_F(WarehouseDocumentsTest, StockAtDateScreenListsRowsByCode)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    auto *screen = findScreen<TfmOstDate>("TfmOstDate");
    whenModal("TfmOstDate", [&](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), "fmOstDate");
        EXPECT_EQ(screen->DateOst->date(), QDate(2026, 3, 15));
        click(screen->Button1);
        EXPECT_EQ(screen->DBGrid1->rowCount(), 3); // nothing after the 15th
        screen->DateOst->setDate(QDate(2026, 3, 13));
        click(screen->Button1);
        QStringList rows;
        for (int r = 0; r < screen->DBGrid1->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << screen->DBGrid1->cellText(r, c);
            rows << cells.join(' ');
        }
        // Ordered by code; within a code the rows come in no set order.
        QStringList codes = rows;
        for (QString &r : codes)
            r = r.section(' ', 0, 0);
        EXPECT_EQ(codes, (QStringList{"A1", "A1", "B2", "B2", "C3", "C3"}));
        rows.sort();
        EXPECT_EQ(rows, (QStringList{"A1 0 2 0", "A1 10 1 1", "B2 0 0 2", "B2 5 1 1", "C3 0 1 0",
                                     "C3 7 1 1"}));
        w->close();
    });
    ScreenLink::exec(screen);
    EXPECT_FALSE(screen->Qvibor->isOpen());
}

// "Остатки по складу" of the main window previews the stock list.
TEST_F(WarehouseDocumentsTest, MainWindowPreviewsTheStockList)
{
    ReportRegistry::add(TSkladOstLayout::reportEntry());
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    auto *item = find<QAction>(findScreen("TTopForm"), "N18");
    EXPECT_TRUE(item->isEnabled());
    QString caption;
    QStringList texts;
    whenModal("ReportPreview", [&](QWidget *w) {
        auto *preview = qobject_cast<ReportPreview *>(w);
        caption = preview->windowTitle();
        for (const auto &t : preview->document().texts())
            texts << t.text;
        w->close();
    });
    click(item);
    EXPECT_EQ(caption, "Остатки по складу");
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts.first(), "Остатки по складу на ");
    EXPECT_EQ(texts.mid(texts.size() - 3),
              (QStringList{"Всего", "22", "1415,00"})); // 10 + 5 + 7; 1000 + 100 + 315
}

// Other programs drive the screens by these names and captions.
TEST_F(WarehouseDocumentsTest, ControlsCarryTheirNamesAndCaptions)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QWidget *docs = findScreen("TfmdokPrix");
    EXPECT_EQ(docs->windowTitle(), "Приходные документы");
    test::expectControls(docs, {{"Label1", "QLabel", "№ накладной"},
                                {"DBGrid1", "DBGrid", nullptr},
                                {"Label2", "QLabel", "Сумма"},
                                {"DBEdit1", "DBEdit", nullptr},
                                {"Button1", "QPushButton", "Просмотр/Печать"},
                                {"Button2", "QPushButton", "Ценники"}});
    test::expectControls(docs, {{"Label3", "QLabel", "Дата"},
                                {"DateFind", "DatePicker", nullptr},
                                {"ButtonFind", "QPushButton", "Найти"}});
    auto *grid = find<DBGrid>(docs, "DBGrid1");
    QStringList titles;
    for (int c = 0; c < grid->columnCount(); ++c)
        titles << grid->column(c)->title();
    EXPECT_EQ(titles, (QStringList{"№ накладной", "Дата", "Вид", "Контрагент", "Сумма"}));
    EXPECT_NE(findScreen("TNakladna")->findChild<Query *>("QNakl"), nullptr);
    EXPECT_NE(findScreen("TCenniki")->findChild<Query *>("QCennik"), nullptr);

    QWidget *stock = findScreen("TfmOstDate");
    EXPECT_EQ(stock->windowTitle(), "fmOstDate");
    EXPECT_NE(stock->findChild<Query *>("Qvibor"), nullptr);
    test::expectControls(stock, {{"DateOst", "DatePicker", nullptr},
                                 {"Button1", "QPushButton", "Показать"},
                                 {"DBGrid1", "DBGrid", nullptr}});
    auto *rows = find<DBGrid>(stock, "DBGrid1");
    ASSERT_EQ(rows->columnCount(), 4);
    const QStringList stockTitles = {"kod", "ostk", "prix", "rasx"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(rows->column(c)->title(), stockTitles[c]);
}

// Typing a number in the list goes to its first header.
TEST_F(WarehouseDocumentsTest, TypingANumberGoesToItsHeader)
{
    inDocuments([&](TfmdokPrix *w) {
        w->DBGrid1->setFocus();
        QTest::sendKeyEvent(QTest::Click, w->DBGrid1, Qt::Key_unknown, QString("r"),
                            Qt::NoModifier);
        EXPECT_EQ(w->DBGrid1->currentRow(), 1);
        EXPECT_EQ(w->DBGrid1->cellText(w->DBGrid1->currentRow(), 0), "R-7");
    });
}

// Each header shows what tells it from the others: its date, kind, counterpart and the total
// of its lines. A click on the date's title puts the newest first; a date typed beside the
// list and Enter go to its first header, in the list's order then.
TEST_F(WarehouseDocumentsTest, TheListShowsDateKindCounterpartAndTotalAndFindsADate)
{
    Database::exec("INSERT INTO nakladna (Ko, Nnak, Sumstr, Tip, Prim, Data) VALUES (23, '45', "
                   "'', 'P', 'Поставщик Бета', '2026-03-10')");
    Database::exec("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil) "
                   "VALUES (23, 'A1', 1, 3, 33.335, '2026-03-10', '12:00:00', 1, 2)");
    inDocuments([&](TfmdokPrix *w) {
        DBGrid *grid = w->DBGrid1;
        auto row = [&](int r) {
            QStringList cells;
            for (int c = 0; c < grid->columnCount(); ++c)
                cells << grid->cellText(r, c);
            return cells.join('|');
        };
        ASSERT_EQ(grid->rowCount(), 4);
        EXPECT_EQ(row(0), "31|14.03.2026|Приход|Поставщик Альфа|200,00");
        EXPECT_EQ(row(1), "R-7|14.03.2026|Перемещение|Точка на рынке|40,00");
        EXPECT_EQ(row(3), "45|10.03.2026|Приход|Поставщик Бета|100,01");

        test::clickTitle(grid, "Data");
        EXPECT_EQ(grid->cellText(0, 0), "31");
        EXPECT_EQ(grid->cellText(3, 0), "45");
        test::clickTitle(grid, "Data");
        EXPECT_EQ(grid->cellText(0, 0), "45");
        EXPECT_EQ(w->DBEdit1->text(), "");

        type(w->DateFind, "14.03.2026");
        pressKey(w->DateFind, Qt::Key_Return);
        EXPECT_EQ(grid->currentRow(), 1);
        EXPECT_EQ(w->DBEdit1->text(), AmountInWords(200));
        EXPECT_TRUE(grid->hasFocus());

        // A date with no waybill says so and leaves the cursor.
        expectMessage("Накладных за 01.03.2026 нет.", QMessageBox::Information);
        type(w->DateFind, "01.03.2026");
        click(w->ButtonFind);
        expectAllShown();
        EXPECT_EQ(grid->currentRow(), 1);
    });
}

// The size the operator left the screen at is where it opens the next time the program runs
// (a screen made anew), for him alone.
TEST_F(WarehouseDocumentsTest, TheScreenOpensAtTheSizeItWasLeftAtForThatUser)
{
    WindowSizes::install();
    QSize first;
    inDocuments([&](TfmdokPrix *w) {
        first = w->size();
        w->resize(640, 500); // within the (offscreen) screen, which a kept size is held to
    });
    auto anew = [] {
        TfmdokPrix screen;
        screen.show();
        const QSize size = screen.size();
        screen.close();
        return size;
    };
    EXPECT_EQ(anew(), QSize(640, 500));
    SessionState::current().LoginName = "kassa2";
    EXPECT_EQ(anew(), first);
}
