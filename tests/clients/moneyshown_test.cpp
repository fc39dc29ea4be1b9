// Money on the screens reads as money (1 234 567,50, a thin space between the thousands) where
// no form is laid down for it; the lists' "###0.00" and the plain forms laid down elsewhere stay.
// What the operator types is taken as typed, with a comma or a point, and stored to the kopeck.
#include "clients/photoorderfixture.h"
#include "support/screencontrols.h"

#include "cash/tfmrasxk.h"
#include "ui/operatorkeys.h"
#include "ui/rxdbgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>

using namespace kadrix;
using namespace kadrix::test;

namespace {

const QChar Thin(0x2009);

QString money(const char *text)
{
    return QString::fromUtf8(text).replace(' ', Thin);
}

class MoneyShownTest : public PhotoOrderScreenTest
{
protected:
    void seed() override
    {
        PhotoOrderScreenTest::seed();
        Database::exec("UPDATE klient SET Predopl = 1234.5 WHERE Kodkl = 1");
        addTakenOrder(10, 2, 1, 3, 1234567.5);
        Database::exec("UPDATE hisfoto SET Cena = -1234557.45 WHERE Ko = 10");
        Database::exec("INSERT INTO ttfoto (Kodtarif, Ntarif, F9x13, F10x15, F13x18, F15x22, "
                       "Pasp, Projavka) VALUES (4, ?, 1, 2, 3, 4, 5, 12345.6)",
                       {"Альбомный"});
        Database::exec("INSERT INTO rasxkass (Data, Summa, Comment, \"user\") VALUES "
                       "('2026-03-15', 1234.5, ?, ?)",
                       {"Ремонт", "Иванова"});
    }

    static QString gridText(DBGrid *grid, const char *key, const QVariant &value, const char *field)
    {
        if (!grid->dataset()->locate(key, value))
            throw HarnessError(QString("%1: no row %2").arg(grid->objectName(), value.toString()));
        return grid->cellText(grid->currentRow(), columnOf(grid, field));
    }
};

} // namespace

// The workspace's lists: the orders' amounts keep "###0.00", the client's prepayment (no form
// laid down) reads as money, and a prepayment typed into its cell is stored as typed.
TEST_F(MoneyShownTest, WorkspaceListsAndAPrepaymentTypedIntoTheGrid)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        click(find<QCheckBox>(w, "CBAvans"));
        auto *clients = find<DBGrid>(w, "DBGrid1");
        auto *orders = find<DBGrid>(w, "DBGrid2");
        const struct
        {
            DBGrid *grid;
            const char *key;
            int value;
            const char *field;
            QString shown;
        } cases[] = {
            {clients, "Kodkl", 1, "Predopl", money("1 234,50")},
            {orders, "Ko", 10, "Cena", "-1234557,45"},
            {orders, "Ko", 10, "Avans", "1234567,50"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.field);
            EXPECT_EQ(gridText(c.grid, c.key, c.value, c.field), c.shown);
        }
        // Copied for a spreadsheet, the amount is a number it reads.
        ASSERT_TRUE(w->TKlient()->locate("Kodkl", 1));
        selectCell(clients, clients->currentRow(), "Predopl");
        QApplication::clipboard()->clear();
        pressKeyIn(w, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), "Предоплата\n1234,50\n");

        const struct
        {
            const char *typed;
            double stored;
            QString shown;
        } typed[] = {
            {"2345,67", 2345.67, money("2 345,67")},
            {"1000000.1", 1000000.1, money("1 000 000,10")},
            {"0,05", 0.05, "0,05"},
        };
        for (const auto &t : typed) {
            SCOPED_TRACE(t.typed);
            ASSERT_TRUE(w->TKlient()->locate("Kodkl", 1));
            selectCell(clients, clients->currentRow(), "Predopl");
            typeKeys(w, t.typed);
            // Leaving the row posts it.
            pressKeyIn(w, Qt::Key_Down);
            EXPECT_EQ(stored("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(), t.stored);
            EXPECT_EQ(gridText(clients, "Kodkl", 1, "Predopl"), t.shown);
        }
        click(find<QPushButton>(w, "BBCanc"));
    });
}

// The photo order: its prepayment reads as money and takes what is typed to the kopeck; the
// amount to pay keeps "###0.00".
TEST_F(MoneyShownTest, PhotoOrderPrepaymentAndAmountToPay)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        ASSERT_TRUE(w->TKlient()->locate("Kodkl", 1));
        inOrderScreen(w, [&](QWidget *s) {
            auto *avans = find<DBEdit>(s, "DBEdit10");
            auto *cena = find<DBEdit>(s, "DBEdit4");
            EXPECT_EQ(avans->text(), money("1 234,50"));
            typeAndLeave(s, "DBEdit1", "3"); // 1 free film: 2 × 10.00 − 1234.50
            EXPECT_EQ(cena->text(), "-1214,50");
            type(avans, "1500.05");
            EXPECT_EQ(avans->text(), "1500.05") << "the edit shows what is typed";
            pressKey(avans, Qt::Key_Tab);
            EXPECT_EQ(avans->text(), money("1 500,05"));
            typeAndLeave(s, "DBEdit1", "3");
            EXPECT_EQ(cena->text(), "-1480,05");
            avans->setFocus();
            EXPECT_EQ(avans->text(), "1500,05") << "edited from the plain number";
            click(find<QPushButton>(s, "Button1"));
        });
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(stored("SELECT Avans FROM hisfoto WHERE Kodkl = 1").toDouble(), 1500.05);
    EXPECT_EQ(stored("SELECT Cena FROM hisfoto WHERE Kodkl = 1").toDouble(), -1480.05);
}

// A reference book (no form laid down) shows its prices as money; the expense list keeps the
// engine's general form laid down for it.
TEST_F(MoneyShownTest, ReferenceBookAsMoneyExpenseListInGeneralForm)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    whenModal("TfmGuide", [&](QWidget *guide) {
        auto *grid = find<DBGrid>(guide, "RxDBGrid1");
        EXPECT_EQ(gridText(grid, "Kodtarif", 4, "Projavka"), money("12 345,60"));
        EXPECT_EQ(gridText(grid, "Kodtarif", 4, "F9x13"), "1,00");
        click(find<QPushButton>(guide, "BitBtn2"));
    });
    click(find<QAction>(findScreen("TTopForm"), "N3"));
    expectAllShown();

    whenModal("Tfmrasxk", [&](QWidget *w) {
        RxDBGrid *grid = qobject_cast<Tfmrasxk *>(w)->RxDBGrid1;
        EXPECT_EQ(grid->cellText(0, columnOf(grid, "Summa")), "1234,5");
        click(qobject_cast<Tfmrasxk *>(w)->BitBtn2);
    });
    click(find<QAction>(findScreen("TTopForm"), "N16"));
    expectAllShown();
}
