// The waybill screens (receipt, transfer, inflow) driven through the warehouse screen: the
// lines typed into the grid, the code drop-down, the control total and the confirmation.
#include "warehousefixture.h"

#include "core/amountinwords.h"
#include "core/clock.h"
#include "core/otherconnection.h"
#include "core/sessionstate.h"
#include "support/failingwrite.h"
#include "support/storedtext.h"
#include "ui/dbedit.h"
#include "ui/operatorkeys.h"
#include "ui/screenlink.h"
#include "warehouse/tfminprix.h"

#include <QApplication>
#include <QLabel>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class WaybillTest : public WarehouseTest
{
protected:
    struct Movement
    {
        int ko;
        QString kart;
        int koper, kol;
        double cena;
        int userid, kfil;
    };
    static QVector<Movement> movements()
    {
        QVector<Movement> rows;
        QSqlQuery q = Database::exec(
            "SELECT Ko, Kart, Koper, Kol, Cena, Userid, Kfil FROM hissklad ORDER BY rowid");
        while (q.next())
            rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(),
                         q.value(3).toInt(), q.value(4).toDouble(), q.value(5).toInt(),
                         q.value(6).toInt()});
        return rows;
    }
    static int count(const QString &table)
    {
        return scalar("SELECT COUNT(*) FROM " + table).toInt();
    }
    static int lastOperation() { return scalar("SELECT AUTO FROM genauto").toInt(); }
};

} // namespace

// The code drop-down sits over the focused code cell and goes away off it; typing on the code
// column searches the codes, and the chosen card's selling price becomes the line's price.
TEST_F(WaybillTest, CodeDropDownOverTheCodeCell)
{
    // A line left from an earlier waybill: the receipt starts from an empty staging table.
    Database::exec("INSERT INTO insklad (Ko, Kart, Kol, Cena) VALUES (1, 'A1', 1, 1)");
    inWaybill("N2", [&](WaybillForm *w) {
        EXPECT_EQ(w->windowTitle(), "Приходная накладная");
        EXPECT_EQ(w->TInsklad->viewRowCount(), 0); // the empty grid's blank line only
        DBLookupComboBox *codes = w->DBLookupComboBox1;
        DBGrid *grid = w->DBGrid1;
        EXPECT_FALSE(codes->isVisible());

        typeCode(w, "C");
        ASSERT_TRUE(w->TInsklad->isEditing());
        EXPECT_EQ(w->TInsklad->fieldByName("Kart")->asString(), "C3");
        EXPECT_DOUBLE_EQ(w->TInsklad->fieldByName("Cena")->asFloat(), 45);
        EXPECT_EQ(grid->cellText(0, column(grid, "name")), "Плёнка");
        ASSERT_TRUE(codes->isVisible());
        EXPECT_TRUE(codes->hasFocus());
        const QRect cell = grid->cellRect(grid->currentRow(), column(grid, "Kart"));
        EXPECT_EQ(codes->pos(), grid->viewport()->mapTo(w, cell.topLeft()));
        EXPECT_EQ(codes->width(), cell.width());

        // Tab hands the line back to the grid on the next column; the drop-down goes.
        pressKey(codes, Qt::Key_Tab);
        EXPECT_TRUE(grid->hasFocus());
        EXPECT_EQ(grid->selectedIndex(), column(grid, "name"));
        EXPECT_FALSE(codes->isVisible());

        // Back on the code column, Tab typed in the grid stays in the grid.
        grid->setSelectedIndex(column(grid, "Kart"));
        EXPECT_TRUE(codes->isVisible());
        pressKey(grid, Qt::Key_Tab);
        EXPECT_TRUE(grid->hasFocus());
        EXPECT_EQ(grid->selectedIndex(), column(grid, "name"));
    });
}

// What the three screens of one design do differently: caption, supplier label, branch column
// title, the card button, the grid's columns and money format, the code list's order, Enter in
// the number field.
TEST_F(WaybillTest, ScreensDifferAsTheirKindsDo)
{
    const struct
    {
        const char *screen, *caption;
        bool supplierLabel;
        const char *branchTitle;
        bool cardButton;
        QStringList columns;
        const char *moneyFormat;
        const char *codeOrder; // nullptr: no code drop-down
        bool enterMovesOn;
    } cases[] = {
        {"TfmNaklPrix",
         "Приходная накладная",
         true,
         "Филиал",
         true,
         {"Ko", "Kart", "name", "ediz", "Kol", "Cena", "summa"},
         "###0.00",
         "skladart",
         true},
        {"TfmNaklRasx",
         "Расходная накладная",
         false,
         "Филиал",
         false,
         {"Ko", "Kart", "name", "ediz", "Kol", "Cena", "summa"},
         "",
         "",
         false},
        {"TfmInPrix",
         "Приход",
         true,
         "Филия",
         true,
         {"Kart", "Tovar", "Edizm", "Kol", "Cena", "summa"},
         "###0.00",
         nullptr,
         true},
    };
    for (const auto &c : cases) {
        inWarehouse([&](TfmSklad *) {
            whenModal(c.screen, [&](QWidget *screen) {
                auto *w = qobject_cast<WaybillForm *>(screen);
                EXPECT_EQ(w->windowTitle(), c.caption);
                EXPECT_EQ(w->Label1->text(), "Накладная №");
                ASSERT_EQ(w->Label4 != nullptr, c.supplierLabel) << c.screen;
                if (w->Label4)
                    EXPECT_EQ(w->Label4->text(), "Поставщик ");
                EXPECT_EQ(w->DBGrid2->column(0)->title(), c.branchTitle);
                EXPECT_EQ(w->Button1 != nullptr, c.cardButton) << c.screen;
                if (w->Button1)
                    EXPECT_EQ(w->Button1->text(), "Новый товар");
                QStringList columns;
                for (int i = 0; i < w->DBGrid1->columnCount(); ++i)
                    columns << w->DBGrid1->column(i)->fieldName();
                EXPECT_EQ(columns, c.columns) << c.screen;
                EXPECT_EQ(w->DBGrid1->columnByField("Cena")->displayFormat(), c.moneyFormat);
                EXPECT_EQ(w->DBGrid1->columnByField("summa")->displayFormat(), c.moneyFormat);
                ASSERT_EQ(w->DBLookupComboBox1 != nullptr, c.codeOrder != nullptr) << c.screen;
                if (c.codeOrder)
                    EXPECT_EQ(w->TKart->indexName(), c.codeOrder);
                EXPECT_EQ(w->Button2->text(), "Контроль!!! Общая сумма");
                EXPECT_EQ(w->Button3->text(), "Записать");
                EXPECT_EQ(w->BitBtn2->text(), "Отменить");
                EXPECT_EQ(w->Label3->text(),
                          "ВНИМАНИЕ! Для перехода между полями используйте клавишу TAB !!!");
                w->Edit2->setFocus();
                pressKey(w->Edit2, Qt::Key_Return);
                EXPECT_EQ(!w->Edit2->hasFocus(), c.enterMovesOn) << c.screen;
                click(w->BitBtn2);
            });
            ScreenLink::exec(findScreen(c.screen));
        });
    }
}

TEST_F(WaybillTest, EmptyNumberIsRefusedThenTheRetryConfirms)
{
    inWaybill("N2", [&](WaybillForm *w) {
        addLine(w, "A1", 2);
        expectMessage("Введите номер документа !!!", QMessageBox::NoIcon);
        click(w->Button3);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->TInsklad->viewRowCount(), 1);
        EXPECT_EQ(w->TInsklad->fieldByName("Kol")->asInteger(), 2);
        EXPECT_EQ(lastOperation(), 0);

        confirm(w, "15");
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(stockOf("A1"), 12);
    EXPECT_EQ(count("hissklad"), 1);
    EXPECT_EQ(scalar("SELECT Nnak FROM nakladna").toString(), "15");
}

// Two lines of one code change the card twice; a price overtyped after the code was chosen is
// the one used for the card's sum, the history row and the total in words.
TEST_F(WaybillTest, TwoLinesOfOneCodeAndAChangedPrice)
{
    inWaybill("N2", [&](WaybillForm *w) {
        addLine(w, "A1", 2);
        addLine(w, "A1", 3, "150");
        confirm(w, "П-7");
    });
    EXPECT_EQ(stockOf("A1"), 15);
    EXPECT_DOUBLE_EQ(sumOf("A1"), 1000 + 200 + 450);
    EXPECT_DOUBLE_EQ(scalar("SELECT Cena_pro FROM sklad WHERE Kart = 'A1'").toDouble(), 100);
    const int ko = lastOperation();
    ASSERT_EQ(ko, 1);
    const QVector<Movement> rows = movements();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].ko, ko);
    EXPECT_EQ(rows[0].koper, 1);
    EXPECT_EQ(rows[0].kol, 2);
    EXPECT_DOUBLE_EQ(rows[0].cena, 100);
    EXPECT_EQ(rows[1].kol, 3);
    EXPECT_DOUBLE_EQ(rows[1].cena, 150);
    EXPECT_EQ(rows[1].userid, 1);
    QSqlQuery h = Database::exec("SELECT Ko, Nnak, Sumstr, Tip, Prim, Data FROM nakladna");
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(0).toInt(), ko);
    EXPECT_EQ(h.value(1).toString(), "П-7");
    EXPECT_EQ(h.value(2).toString(), AmountInWords(650));
    EXPECT_EQ(h.value(3).toString(), "P");
    EXPECT_EQ(h.value(4).toString(), "Фотоцентр");
    EXPECT_EQ(h.value(5).toString(), "2026-03-15");
    EXPECT_FALSE(h.next());
    // The lines stay in the staging table after the confirmation, numbered as they were begun.
    EXPECT_EQ(storedText("SELECT Ko FROM insklad ORDER BY rowid"), "1,2");
}

TEST_F(WaybillTest, TransferAboveTheStockWarnsAndGoesNegative)
{
    inWaybill("N3", [&](WaybillForm *w) {
        EXPECT_EQ(w->windowTitle(), "Расходная накладная");
        EXPECT_EQ(w->TInsklad->state(), Dataset::State::Insert); // the first line, at once
        typeCode(w, "B2");
        expectMessage("Внимание! Недопустимое количество!", QMessageBox::NoIcon);
        setCell(w, "Kol", "8");
        expectAllShown();
        confirm(w, "Р-1");
    });
    EXPECT_EQ(stockOf("B2"), -3);
    EXPECT_DOUBLE_EQ(sumOf("B2"), 100 - 160);
    const QVector<Movement> rows = movements();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].koper, 2);
    EXPECT_EQ(rows[0].kol, 8);
    EXPECT_EQ(scalar("SELECT Tip FROM nakladna").toString(), "R");
}

TEST_F(WaybillTest, TotalInWordsCoversLinesAddedAfterTheControlTotal)
{
    inWaybill("N2", [&](WaybillForm *w) {
        addLine(w, "A1", 1);
        click(w->Button2);
        EXPECT_EQ(w->DBEdit1->text(), "100");
        addLine(w, "B2", 2);
        confirm(w, "3");
    });
    EXPECT_EQ(scalar("SELECT Sumstr FROM nakladna").toString(), AmountInWords(140));
}

// A line keeps the branch it was started with; the header names the branch current at the
// confirmation.
TEST_F(WaybillTest, ChangedBranchKeepsTheEarlierLinesBranch)
{
    inWaybill("N2", [&](WaybillForm *w) {
        addLine(w, "A1", 1);
        pressKey(w->DBGrid2, Qt::Key_Down);
        ASSERT_EQ(w->TFilials->fieldByName("Kfil")->asInteger(), 2);
        addLine(w, "B2", 1);
        confirm(w, "4");
    });
    const QVector<Movement> rows = movements();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].kfil, 1);
    EXPECT_EQ(rows[1].kfil, 2);
    EXPECT_EQ(scalar("SELECT Prim FROM nakladna").toString(), "Поставщик Альфа");
}

TEST_F(WaybillTest, WaybillWithoutAMatchingCardStillGetsItsHeader)
{
    inWaybill("N2", [&](WaybillForm *w) {
        setCell(w, "Kol", "2"); // no code chosen
        setCell(w, "Cena", "30");
        confirm(w, "5");
    });
    EXPECT_EQ(count("hissklad"), 0);
    EXPECT_EQ(stockOf("A1"), 10);
    EXPECT_EQ(lastOperation(), 1);
    EXPECT_EQ(scalar("SELECT Sumstr FROM nakladna").toString(), AmountInWords(60));
    EXPECT_EQ(scalar("SELECT Ko FROM nakladna").toInt(), 1);
}

// Two workstations stage their lines in the one staging table: each screen sees, empties and
// confirms its own. The other workstation's transfer line, written on its own connection, is
// neither emptied by this receipt screen's opening nor booked by its confirmation, and the
// control total is this waybill's.
TEST_F(WaybillTest, TwoWorkstationsStagingLinesAreKeptApart)
{
    const int theirs = 5;
    OtherConnection other(databasePath());
    ASSERT_TRUE(other.ok("INSERT INTO insklad (Ko, Kart, Koper, Kol, Cena, Sessionid) "
                         "VALUES (1, 'C3', 2, 10, 45, ?)",
                         {theirs}));
    const int a1 = stockOf("A1"), c3 = stockOf("C3");
    inWaybill("N2", [&](WaybillForm *w) {
        ASSERT_NE(SessionState::current().Session, theirs);
        EXPECT_EQ(w->TInsklad->viewRowCount(), 0);
        addLine(w, "A1", 2);
        click(w->Button2);
        EXPECT_EQ(w->DBEdit1->text(), "200");
        // Meanwhile the other workstation empties its lines and stages a new one.
        ASSERT_TRUE(other.ok("DELETE FROM insklad WHERE Sessionid = ?", {theirs}));
        ASSERT_TRUE(other.ok("INSERT INTO insklad (Ko, Kart, Koper, Kol, Cena, Sessionid) "
                             "VALUES (1, 'C3', 2, 7, 45, ?)",
                             {theirs}));
        confirm(w, "П-1");
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(stockOf("A1"), a1 + 2);
    EXPECT_EQ(stockOf("C3"), c3);
    EXPECT_EQ(storedText("SELECT Kart, Koper, Kol FROM hissklad"), "A112");
    EXPECT_EQ(storedText("SELECT Kart, Kol FROM insklad WHERE Sessionid = 5"), "C37");
}

// A waybill with no lines would use up an operation number for nothing: it is refused before.
// The transfer starts its first line at once; a line the operator never touched is no line.
TEST_F(WaybillTest, WaybillWithNoLinesIsRefused)
{
    for (const char *item : {"N2", "N3"}) {
        inWaybill(item, [&](WaybillForm *w) {
            type(w->Edit2, "6");
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage("В накладной нет ни одной строки !!!", QMessageBox::NoIcon);
            click(w->Button3);
            EXPECT_TRUE(w->isVisible()) << item;
        });
        EXPECT_EQ(lastOperation(), 0) << item;
        EXPECT_EQ(count("nakladna"), 0) << item;
        EXPECT_EQ(count("insklad"), 0) << item;
    }
}

// A write that fails in the middle of a confirmation leaves stock, history, header and the
// operation counter as they were; the lines stay on screen and a retry goes through.
TEST_F(WaybillTest, FailingPostInTheMiddleLeavesNothingHalfWritten)
{
    failWrites("fail_b2", "INSERT", "hissklad", "запись движения отклонена", "NEW.Kart = 'B2'");
    inWarehouse([&](TfmSklad *sklad) {
        whenModal("TfmNaklPrix", [&](QWidget *screen) {
            auto *w = qobject_cast<WaybillForm *>(screen);
            addLine(w, "A1", 1);
            addLine(w, "B2", 1);
            addLine(w, "C3", 1);
            type(w->Edit2, "7");
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage(QRegularExpression("запись движения отклонена"), QMessageBox::Critical);
            click(w->Button3);
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(stockOf("A1"), 10);
            EXPECT_DOUBLE_EQ(sumOf("A1"), 1000);
            EXPECT_EQ(count("hissklad"), 0);
            EXPECT_EQ(count("nakladna"), 0);
            EXPECT_EQ(lastOperation(), 0);
            EXPECT_EQ(w->TInsklad->recordCount(), 3);
            // The warehouse screen's stock shows what is stored, not the rolled-back change.
            ASSERT_TRUE(sklad->TSklad->locate("Kart", "A1"));
            EXPECT_EQ(sklad->TSklad->fieldByName("Kol")->asInteger(), 10);

            stopFailing("fail_b2", "hissklad");
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            click(w->Button3);
            EXPECT_FALSE(w->isVisible());
        });
        click(sklad->N2);
        ASSERT_TRUE(sklad->TSklad->locate("Kart", "A1"));
        EXPECT_EQ(sklad->TSklad->fieldByName("Kol")->asInteger(), 11);
    });
    EXPECT_EQ(count("hissklad"), 3);
    EXPECT_EQ(lastOperation(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM hissklad WHERE Ko = 1").toInt(), 3);
}

namespace {

// The inflow screen on lines the import put in the staging table.
class InflowTest : public WaybillTest
{
protected:
    void seedMore() override
    {
        const struct
        {
            const char *kart, *tovar, *edizm;
            int kol;
            double cena;
        } lines[] = {
            {"A1", "Альбом", "шт", 4, 90},
            {"N9", "Рамка 10x15", "шт", 5, 12.5},
            {"N9", "Рамка 10x15", "шт", 1, 12.5},
        };
        for (const auto &l : lines)
            Database::exec(
                "INSERT INTO insklad (Ko, Kart, Tovar, Koper, Edizm, Kol, Cena, Data, "
                "Time, Userid, Kfil, Sessionid) VALUES (999, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, 0)",
                {l.kart, l.tovar, l.edizm, l.kol, l.cena, QDate(2026, 3, 14), QTime(9, 0), 1, 1});
    }
    // The lines become the signed-in session's, as the import screen makes them.
    static void takeLines()
    {
        Database::exec("UPDATE insklad SET Sessionid = ? WHERE Sessionid = 0",
                       {SessionState::current().Session});
    }
};

} // namespace

// The inflow's lines stay staged when the screen closes: a line being typed into is asked
// about before Escape or the title bar drops it, and an untouched screen closes at once.
TEST_F(InflowTest, ATypedLineIsAskedAboutBeforeEscapeDropsIt)
{
    const struct
    {
        bool typed;
        QMessageBox::StandardButton answer;
        int kol; // stored in the staging line afterwards
    } cases[] = {
        {false, QMessageBox::NoButton, 5}, {true, QMessageBox::No, 5}, {true, QMessageBox::Yes, 7}};
    takeLines();
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        Database::exec("UPDATE insklad SET Kol = 5 WHERE Kart = 'A1'");
        inWarehouse([&](TfmSklad *) {
            whenModal("TfmInPrix", [&](QWidget *screen) {
                auto *w = qobject_cast<WaybillForm *>(screen);
                ASSERT_TRUE(w->TInsklad->locate("Kart", "A1"));
                selectCell(w->DBGrid1, w->DBGrid1->currentRow(), "Kol");
                if (c.typed)
                    typeKeys(w, "7");
                if (c.answer != QMessageBox::NoButton)
                    expectMessage("Сохранить изменения?", QMessageBox::Question, c.answer);
                pressKeyIn(w, Qt::Key_Escape);
                expectAllShown();
                EXPECT_FALSE(w->isVisible());
            });
            ScreenLink::exec(findScreen("TfmInPrix"));
        });
        EXPECT_EQ(Database::scalar("SELECT Kol FROM insklad WHERE Kart = 'A1'").toInt(), c.kol);
    }
}

TEST_F(InflowTest, ConfirmingAddsToCardsAndCreatesTheNewOnes)
{
    inWarehouse([&](TfmSklad *) {
        takeLines();
        whenModal("TfmInPrix", [&](QWidget *screen) {
            auto *w = qobject_cast<WaybillForm *>(screen);
            EXPECT_EQ(w->windowTitle(), "Приход");
            EXPECT_EQ(w->TInsklad->viewRowCount(), 3);
            click(w->Button2);
            EXPECT_EQ(w->DBEdit1->text(), "435");
            confirm(w, "1С-12");
        });
        // The import screen opens it so, once it has filled the staging table.
        ScreenLink::exec(findScreen("TfmInPrix"));
    });
    EXPECT_EQ(stockOf("A1"), 14);
    EXPECT_DOUBLE_EQ(sumOf("A1"), 1000 + 360);
    QSqlQuery card = Database::exec("SELECT Art, Edizm, Kol, Cena_pok, Cena_pro, Data, Summa, "
                                    "(SELECT COUNT(*) FROM sklad WHERE Kart = 'N9') "
                                    "FROM sklad WHERE Kart = 'N9'");
    ASSERT_TRUE(card.next());
    EXPECT_EQ(card.value(0).toString(), "Рамка 10x15");
    EXPECT_EQ(card.value(1).toString(), "шт");
    EXPECT_EQ(card.value(2).toInt(), 6);
    EXPECT_DOUBLE_EQ(card.value(3).toDouble(), 0);
    EXPECT_FALSE(card.value(3).isNull());
    EXPECT_DOUBLE_EQ(card.value(4).toDouble(), 12.5);
    EXPECT_EQ(card.value(5).toString(), "2026-03-14");
    EXPECT_DOUBLE_EQ(card.value(6).toDouble(), 75);
    EXPECT_EQ(card.value(7).toInt(), 1); // the second line found the card the first made
    EXPECT_EQ(count("hissklad"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM hissklad WHERE Ko = 1 AND Koper = 1").toInt(), 3);
    EXPECT_EQ(scalar("SELECT Tip FROM nakladna").toString(), "P");
    EXPECT_EQ(scalar("SELECT Sumstr FROM nakladna").toString(), AmountInWords(435));
    // Confirmed, the delivery's lines are gone: it cannot be booked twice.
    EXPECT_EQ(count("insklad"), 0);
}

// What the staging lines must be for a confirmation to go ahead; blank lines (no code, no
// quantity) left behind by moving about the grid are no lines.
TEST_F(WaybillTest, StagingLinesProblems)
{
    const QString noLines = "В накладной нет ни одной строки !!!";
    const QString negative =
        "Количество и цена в строках накладной не могут быть отрицательными !!!";
    const struct
    {
        QVector<QVariantList> lines; // Kart, Kol, Cena
        QString problem;
    } cases[] = {
        {{}, noLines},
        {{{QVariant(), 0, 0.0}, {"", 0, 5.0}}, noLines},
        {{{QVariant(), 0, 0.0}, {QVariant(), 2, 30.0}}, {}}, // a quantity without a card
        {{{"A1", 0, 0.0}}, {}},
        {{{"A1", -1, 10.0}}, negative},
        {{{"A1", 1, -10.0}}, negative},
    };
    Table staging("insklad.db");
    for (const auto &c : cases) {
        Database::exec("DELETE FROM insklad");
        for (const QVariantList &l : c.lines)
            Database::exec("INSERT INTO insklad (Kart, Kol, Cena) VALUES (?, ?, ?)", l);
        staging.close();
        staging.open();
        EXPECT_EQ(WaybillLinesProblem(staging), c.problem) << c.lines.size();
    }
}

// Escape and the title bar ask before typed lines are dropped; No keeps the screen with its lines,
// Yes closes it. Without lines nothing is asked.
TEST_F(WaybillTest, EscapeOrTheTitleBarAskBeforeDroppingTypedLines)
{
    const QString question = "Закрыть накладную? Введённые строки не будут записаны.";
    for (const bool titleBar : {false, true}) {
        SCOPED_TRACE(titleBar);
        inWaybill("N2", [&](WaybillForm *w) {
            addLine(w, "A1", 2);
            click(w->Button2); // the control total posts the line
            auto leave = [&] {
                if (titleBar) {
                    w->close();
                } else {
                    w->DBGrid1->setFocus();
                    pressKeyIn(w, Qt::Key_Escape);
                }
            };
            expectMessage(question, QMessageBox::Question, QMessageBox::No);
            leave();
            expectAllShown();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM insklad").toInt(), 1);
            expectMessage(question, QMessageBox::Question, QMessageBox::Yes);
            leave();
            expectAllShown();
            EXPECT_FALSE(w->isVisible());
        });
    }
    // No lines: Escape closes at once.
    inWaybill("N2", [&](WaybillForm *w) {
        w->Edit2->setFocus();
        pressKeyIn(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    });
}

// The code drop-down lists each code with its card's name; the code is what is chosen, shown
// closed and stored.
TEST_F(WaybillTest, CodeDropDownNamesEachCode)
{
    inWaybill("N2", [&](WaybillForm *w) {
        typeCode(w, "B");
        DBLookupComboBox *codes = w->DBLookupComboBox1;
        ASSERT_TRUE(codes->isVisible());
        QStringList items;
        for (int i = 0; i < codes->count(); ++i)
            items << codes->itemText(i);
        EXPECT_EQ(items, (QStringList{"A1  Альбом", "B2  Батарейка", "C3  Плёнка"}));
        EXPECT_EQ(w->TInsklad->fieldByName("Kart")->asString(), "B2");
        EXPECT_EQ(codes->descriptionField(), "Art");
        setCell(w, "Kol", "1");
        confirm(w, "N-5");
    });
    EXPECT_EQ(scalar("SELECT Kart FROM hissklad").toString(), "B2");
}

// A scanner types a code and Enter on the code column: the card with exactly that code is
// picked even where the search, going by names, passes another code that begins the same; an
// unknown code is told and the code cell keeps the focus for the next try. The same on the
// receipt and on the transfer.
TEST_F(WaybillTest, ScannedCodesInTheCodeColumn)
{
    // "Агат" comes before "Альбом" in the code list: typing "A1" finds A10 first.
    Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pro, Summa) "
                   "VALUES ('A10', ?, 'шт', 1, 300, 300)",
                   {QString("Агат")});
    const auto scan = [](QWidget *first, const QString &code) {
        first->window()->activateWindow();
        first->setFocus();
        QApplication::processEvents();
        for (QChar c : code)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    // The receipt and the transfer share the code column.
    for (const char *item : {"N2", "N3"})
        inWaybill(item, [&](WaybillForm *w) {
            SCOPED_TRACE(item);
            DBGrid *grid = w->DBGrid1;
            grid->setSelectedIndex(column(grid, "Kart"));
            scan(grid, "A1");
            EXPECT_EQ(w->TInsklad->fieldByName("Kart")->asString(), "A1");
            EXPECT_DOUBLE_EQ(w->TInsklad->fieldByName("Cena")->asFloat(), 100);
            // Enter handed the line back to the grid, on the next column.
            EXPECT_EQ(w->focusWidget(), grid);
            EXPECT_EQ(grid->selectedIndex(), column(grid, "name"));

            setCell(w, "Kol", "2");
            newLine(w);
            grid->setSelectedIndex(column(grid, "Kart"));
            expectMessage("Товар с кодом Q7 не найден.", QMessageBox::Warning);
            scan(grid, "Q7");
            EXPECT_EQ(w->focusWidget(), w->DBLookupComboBox1);
            EXPECT_TRUE(w->TInsklad->fieldByName("Kart")->isNull());
            scan(w->DBLookupComboBox1, "a10");
            EXPECT_EQ(w->TInsklad->fieldByName("Kart")->asString(), "A10");
            EXPECT_DOUBLE_EQ(w->TInsklad->fieldByName("Cena")->asFloat(), 300);
        });
}
