// The row the operator acted on, with the mouse on the workspace's grids: after paying or
// returning, each list shows the rows that remain under its filter, the row acted on stays
// current while it is still listed, and the grids' menus act on the row under the mouse.

#include "salescreenfixture.h"

#include "core/settings.h"
#include "support/gridmouse.h"
#include "support/storedtext.h"
#include "ui/dbgrid.h"

using namespace kadrix;
using namespace kadrix::test;

namespace {

class WorkspaceRowsTest : public SaleScreenTest
{
protected:
    // Client 1's sales, in stored order: two unpaid (100.00 at 09:10, 60.00 at 09:20), two
    // paid (30.00, 45.00), one paid and returned (20.00). Client 2: one unpaid (10.00).
    void seed() override
    {
        seedShop();
        addSale(301, 1, "A1", 10, 10, false);
        addSale(302, 1, "A1", 6, 10, false);
        addSale(303, 1, "A1", 3, 10, true);
        addSale(304, 1, "1/36", 3, 15, true);
        addSale(305, 1, "A1", 2, 10, true, true);
        addSale(306, 2, "A1", 1, 10, false);
        Database::exec("UPDATE prosklad SET Time = '09:10:00' WHERE Ko = 301");
        Database::exec("UPDATE prosklad SET Time = '09:20:00' WHERE Ko = 302");
        addOrder(401, 1, 1);
        addOrder(402, 1, 2);
        addOrder(403, 2, 1);
    }

    static void chooseFilter(TfmKlient *w, int index)
    {
        auto *combo = w->findChild<QComboBox *>("CBFilter");
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

    // The Ko of every row the list holds under its filter, read afresh from the database.
    static QList<int> listed(Table *list)
    {
        Table fresh(list->definition()->fileName);
        fresh.setFilter(list->filter());
        fresh.setFiltered(list->filtered());
        fresh.open();
        QList<int> kos;
        for (fresh.first(); !fresh.eof(); fresh.next())
            kos << fresh.fieldByName("Ko")->asInteger();
        return kos;
    }

    static int columnOf(const DBGrid *grid, const QString &field)
    {
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->column(c)->fieldName().compare(field, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    }

    // The grid shows the list as stored: its count, each row's amount, and a current row that
    // is one of them.
    static void expectShowsTheList(DBGrid *grid, Table *list, const char *amount)
    {
        const QList<int> kos = listed(list);
        ASSERT_EQ(grid->rowCount(), kos.size());
        for (int r = 0; r < kos.size(); ++r) {
            EXPECT_EQ(list->valueAt(r, list->fieldByName("Ko")).toInt(), kos[r]) << "row " << r;
            const double stored =
                Database::scalar(
                    QString("SELECT %1 FROM %2 WHERE Ko = ?").arg(amount, list->definition()->name),
                    {kos[r]})
                    .toDouble();
            EXPECT_EQ(grid->cellText(r, columnOf(grid, amount)), moneyText(stored)) << "row " << r;
        }
        if (kos.isEmpty())
            return;
        ASSERT_GE(grid->currentRow(), 0);
        ASSERT_LT(grid->currentRow(), kos.size());
        EXPECT_EQ(list->fieldByName("Ko")->asInteger(), kos[grid->currentRow()]);
    }
};

// The case of the report: two unpaid sales under "Неоплаченные", the last one clicked and
// paid from the grid's menu. The paid sale leaves the list, the other one is shown and current,
// and the menu then offers to pay that one, which it pays.
TEST_F(WorkspaceRowsTest, PayingTheLastUnpaidSaleLeavesTheOtherOneShownAndCurrent)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(1, [&](TfmKlient *w) {
        find<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
        processEvents();
        auto *grid = find<DBGrid>(w, "DBGrid3");
        click(find<QCheckBox>(w, "CheckBox1"));
        chooseFilter(w, 9); // "Неоплаченные"
        ASSERT_EQ(grid->rowCount(), 2);
        leftClick(grid, cellCentre(grid, 1, "Summa"));
        ASSERT_EQ(w->TProd()->fieldByName("Ko")->asInteger(), 302);
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        const MenuChoice pay = rightClickAndChoose(grid, cellCentre(grid, 1, "Summa"), "PPOplata");
        expectAllShown();
        EXPECT_TRUE(pay.shown && pay.enabled);
        EXPECT_EQ(storedText("SELECT Ko FROM prosklad WHERE Kodkl = 1 AND Oplata = FALSE"), "301");
        expectShowsTheList(grid, w->TProd(), "Summa");
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->cellText(0, columnOf(grid, "Summa")), moneyText(100));

        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        const MenuChoice again =
            rightClickAndChoose(grid, cellCentre(grid, 0, "Summa"), "PPOplata");
        expectAllShown();
        EXPECT_TRUE(again.enabled);
        EXPECT_EQ(storedText("SELECT COUNT(*) FROM prosklad WHERE Kodkl = 1 AND Oplata = FALSE"),
                  "0");
        expectShowsTheList(grid, w->TProd(), "Summa");
        // Nothing left: the menu offers nothing over the empty grid.
        EXPECT_FALSE(rightClickAndChoose(grid, belowTheRows(grid), "PPOplata").shown);
    });
}

// Every filter of the sale list: the last row is clicked, and paid (or, when paid, returned)
// from the menu opened on it. Only that sale changes; the list then shows what it holds, with
// the sale acted on current while it is still listed.
TEST_F(WorkspaceRowsTest, EveryFilterKeepsTheSaleActedOnAndShowsWhatRemains)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const int items = 10;
    for (int filter = 0; filter < items; ++filter) {
        SCOPED_TRACE(filter);
        inWorkspace(1, [&](TfmKlient *w) {
            find<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
            processEvents();
            auto *grid = find<DBGrid>(w, "DBGrid3");
            chooseFilter(w, filter);
            if (grid->rowCount() == 0)
                return;
            const int last = grid->rowCount() - 1;
            leftClick(grid, cellCentre(grid, last, "Summa"));
            const int ko = w->TProd()->fieldByName("Ko")->asInteger();
            const bool paid = w->TProd()->fieldByName("Oplata")->asBoolean();
            const bool back = w->TProd()->fieldByName("Back")->asBoolean();
            if (paid && back)
                return; // nothing to do on it: both items are disabled
            const QString before =
                storedText("SELECT Ko, Oplata, Back FROM prosklad WHERE Ko <> ? ORDER BY Ko", {ko});
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            if (paid) {
                expectMessage("Товар возвращён!!!", QMessageBox::NoIcon);
                whenModal("ReportPreview", [](QWidget *preview) { preview->close(); });
            }
            const MenuChoice done = rightClickAndChoose(grid, cellCentre(grid, last, "Summa"),
                                                        paid ? "PPVozvrat" : "PPOplata");
            expectAllShown();
            EXPECT_TRUE(done.shown && done.enabled);
            EXPECT_EQ(storedText(paid ? "SELECT Back FROM prosklad WHERE Ko = ?"
                                      : "SELECT Oplata FROM prosklad WHERE Ko = ?",
                                 {ko}),
                      "1");
            EXPECT_EQ(
                storedText("SELECT Ko, Oplata, Back FROM prosklad WHERE Ko <> ? ORDER BY Ko", {ko}),
                before)
                << "only the sale under the mouse changes";
            expectShowsTheList(grid, w->TProd(), "Summa");
            if (listed(w->TProd()).contains(ko))
                EXPECT_EQ(w->TProd()->fieldByName("Ko")->asInteger(), ko);
        });
        Database::exec("UPDATE prosklad SET Oplata = FALSE, Dataopl = NULL, Back = FALSE, "
                       "Databack = NULL WHERE Ko IN (301, 302, 306)");
        Database::exec("UPDATE prosklad SET Oplata = TRUE, Back = FALSE, Databack = NULL "
                       "WHERE Ko IN (303, 304)");
        Database::exec("UPDATE prosklad SET Back = TRUE WHERE Ko = 305");
    }
}

// The photo list the same way: paying the order under the mouse under each filter.
TEST_F(WorkspaceRowsTest, PayingAnOrderUnderEveryFilterKeepsTheListTrue)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    for (int filter = 0; filter < 10; ++filter) {
        SCOPED_TRACE(filter);
        inWorkspace(1, [&](TfmKlient *w) {
            auto *grid = find<DBGrid>(w, "DBGrid2");
            chooseFilter(w, filter);
            if (grid->rowCount() == 0)
                return;
            const int last = grid->rowCount() - 1;
            leftClick(grid, cellCentre(grid, last, "Cena"));
            const int ko = w->TFoto()->fieldByName("Ko")->asInteger();
            if (w->TFoto()->fieldByName("Oplata")->asBoolean())
                return;
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            const MenuChoice done =
                rightClickAndChoose(grid, cellCentre(grid, last, "Cena"), "PFOplata");
            expectAllShown();
            EXPECT_TRUE(done.shown && done.enabled);
            EXPECT_EQ(storedText("SELECT Ko FROM hisfoto WHERE Oplata = TRUE"),
                      QString::number(ko));
            expectShowsTheList(grid, w->TFoto(), "Cena");
            if (listed(w->TFoto()).contains(ko))
                EXPECT_EQ(w->TFoto()->fieldByName("Ko")->asInteger(), ko);
        });
        Database::exec("UPDATE hisfoto SET Oplata = FALSE, Dataopl = NULL, Timeopl = NULL");
    }
}

} // namespace

namespace {

// A click on the date's title lists a client's orders and sales newest first (the same day's
// in the order they were made, the last first); a second click, oldest first.
TEST_F(WorkspaceRowsTest, ADateTitleClickListsOrdersAndSalesNewestFirst)
{
    const struct
    {
        int ko;
        const char *date;
    } dates[] = {{301, "2026-03-01"}, {302, "2026-03-05"}, {303, "2026-03-03"},
                 {304, "2026-03-05"}, {305, "2026-02-01"}};
    for (const auto &d : dates)
        Database::exec("UPDATE prosklad SET Data = ? WHERE Ko = ?", {d.date, d.ko});
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(1, [&](TfmKlient *w) {
        auto kos = [](DBGrid *grid, Table *list) {
            QStringList out;
            for (int r = 0; r < grid->rowCount(); ++r)
                out << list->valueAt(r, list->fieldByName("Ko")).toString();
            return out.join(' ');
        };
        auto *orders = find<DBGrid>(w, "DBGrid2");
        ASSERT_EQ(kos(orders, w->TFoto()), "401 402 403");
        clickTitle(orders, "Data");
        EXPECT_EQ(kos(orders, w->TFoto()), "403 402 401");
        EXPECT_EQ(w->TFoto()->fieldByName("Ko")->asInteger(), 403);

        find<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
        processEvents();
        auto *sales = find<DBGrid>(w, "DBGrid3");
        ASSERT_EQ(kos(sales, w->TProd()), "301 302 303 304 305 306");
        clickTitle(sales, "Data");
        EXPECT_EQ(kos(sales, w->TProd()), "306 304 302 303 301 305");
        EXPECT_EQ(w->TProd()->fieldByName("Ko")->asInteger(), 306);
        clickTitle(sales, "Data");
        EXPECT_EQ(kos(sales, w->TProd()), "305 301 303 302 304 306");
        // A filter chosen then keeps the order.
        click(find<QCheckBox>(w, "CheckBox1"));
        chooseFilter(w, 9); // "Неоплаченные"
        EXPECT_EQ(kos(sales, w->TProd()), "301 302");
    });
}

} // namespace
