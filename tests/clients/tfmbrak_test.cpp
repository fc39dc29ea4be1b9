// The defect register through the real program.

#include "salescreenfixture.h"
#include "support/screencontrols.h"

#include "clients/defect.h"
#include "clients/tfmbrak.h"
#include "support/storedtext.h"

using namespace kadrix;
using namespace kadrix::test;

namespace {

// Adds order 101 for client 1 and order 102 for client 2 to the shop, so a paper write-off can be
// traced to the order that was current when the screen opened.
class BrakTest : public SaleScreenTest
{
protected:
    void seed() override
    {
        seedShop();
        addOrder(101, 1, 1);
        addOrder(102, 2, 1);
    }
    // Opens "Брак" from the workspace standing on the photo order ko (0: a list with no row).
    void inBrak(int ko, const std::function<void(QWidget *)> &handler)
    {
        // The handler is set before the click, because the click runs the modal screen and comes
        // back once that is closed. No client 999 is seeded, so that filter empties the photo list
        // and leaves no current order. It is lifted afterwards so the workspace is left with its
        // full list.
        inWorkspace(1, [&](TfmKlient *w) {
            if (ko) {
                ASSERT_TRUE(w->TFoto()->locate("Ko", ko));
            } else {
                w->TFoto()->setFilter("Kodkl=999");
                w->TFoto()->setFiltered(true);
            }
            whenModal("TfmBrak", handler);
            click(find<QAction>(w, "NBrak"));
            w->TFoto()->setFiltered(false);
        });
    }
    static QString movements()
    {
        // One entry per movement in the order of writing: order, card, operation and quantity, as
        // in "102 0/PASP 4 3". A movement booked without an order shows "-" in place of the
        // number.
        QSqlQuery q = Database::exec("SELECT Ko, Kart, Koper, Kol FROM hissklad "
                                     "ORDER BY rowid");
        QStringList rows;
        while (q.next())
            rows << QString("%1 %2 %3 %4")
                        .arg(q.value(0).isNull() ? "-" : q.value(0).toString(),
                             q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
        return rows.join("; ");
    }
};

TEST_F(BrakTest, SavesTheCountsAndWritesOffSpoiltPaperUnderTheCurrentOrder)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    // All counts 0: a row of zeros, no stock touched.
    inBrak(101, [&](QWidget *s) {
        for (const char *edit : {"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4", "DBEdit5"})
            EXPECT_EQ(control<QLineEdit>(s, edit)->text(), "0") << edit;
        EXPECT_TRUE(control(s, "DBEdit1")->hasFocus());
        click(control<QPushButton>(s, "Button1"));
        EXPECT_FALSE(s->isVisible());
    });
    EXPECT_EQ(movements(), "");
    inBrak(102, [&](QWidget *s) {
        enter(s, "DBEdit2", "4");
        enter(s, "DBEdit5", "3");
        click(control<QPushButton>(s, "Button1"));
    });
    // No current order: written off without one.
    inBrak(0, [&](QWidget *s) {
        enter(s, "DBEdit5", "1");
        click(control<QPushButton>(s, "Button1"));
    });
    EXPECT_EQ(movements(), "102 0/PASP 4 3; - 0/PASP 4 1");
    // 20 were seeded; 3 went under order 102 and 1 without an order, which leaves 16.
    EXPECT_EQ(Database::scalar("SELECT Kol FROM sklad WHERE Kart = '0/PASP'").toInt(), 16);
    // Each row's two values run together: the zeros give "00", 4 prints and 3 papers give "43",
    // the last row gives "01".
    EXPECT_EQ(storedText("SELECT B10x15, Bpasp FROM brak ORDER BY rowid"), "00,43,01");
    // Cancel drops the row.
    inBrak(101, [&](QWidget *s) {
        enter(s, "DBEdit1", "9");
        click(control<QPushButton>(s, "Button2"));
    });
    EXPECT_EQ(count("brak"), 3);
}

TEST_F(BrakTest, MissingPaperCodeAndBadCounts)
{
    // The card goes before the snapshot is taken, so its absence is part of the state compared
    // later.
    Database::exec("DELETE FROM sklad WHERE Kart = '0/PASP'");
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const QString before = shopState();
    inBrak(101, [&](QWidget *s) {
        enter(s, "DBEdit5", "-2");
        expectMessage("Количество брака не может быть отрицательным.", QMessageBox::Warning);
        click(control<QPushButton>(s, "Button1"));
        expectAllShown();
        // The picture includes the brak table, so a register row posted despite the refusal would
        // show up here too.
        EXPECT_EQ(shopState(), before);
        enter(s, "DBEdit5", "2");
        expectMessage(PaperCodeMissing, QMessageBox::NoIcon);
        click(control<QPushButton>(s, "Button1"));
    });
    // A missing paper card stops the stock movement but not the register: the count of 2 is still
    // saved as a row.
    EXPECT_EQ(count("brak"), 1);
    EXPECT_EQ(movements(), "");
}

} // namespace

// Other programs drive the screen by these names and captions.
TEST_F(BrakTest, ControlsCarryTheirNamesAndCaptions)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QWidget *s = findScreen("TfmBrak");
    EXPECT_EQ(s->windowTitle(), "Брак");
    expectControls(s,
                   {{"DBEdit1", "DBEdit", nullptr},
                    {"DBEdit2", "DBEdit", nullptr},
                    {"DBEdit3", "DBEdit", nullptr},
                    {"DBEdit4", "DBEdit", nullptr},
                    {"DBEdit5", "DBEdit", nullptr},
                    {"Button1", "QPushButton", "Записать"},
                    {"Button2", "QPushButton", "Отменить"}},
                   {"Брак", "9x13", "10x15", "13x18", "15x20", "бумага Olympus"});
}
