// The gifts screen after recording an order's prints: what it offers for the order's size,
// the editable "Подарить" column, the confirmation and what issuing writes.
#include "clients/photoorderfixture.h"
#include "support/failingwrite.h"
#include "support/screencontrols.h"

#include "clients/tfmpres.h"

#include <QColor>
#include <QTest>

using namespace kadrix;
using namespace kadrix::test;

namespace {

// Reaches the gifts screen by recording prints for an order. Expected gifts follow from the seed,
// where a rule in present names its stock card through Kodpres; offered() reads the result from
// the grid and stock() from the database.
class TfmPresTest : public PhotoOrderScreenTest
{
protected:
    void seed() override
    {
        // This override replaces the base version, so the base rows are created only through this
        // call.
        PhotoOrderScreenTest::seed();
        // Summa is the quantity times the sale price. The purchase price is 1 on each card, so a
        // movement or total worked out from the wrong price would show.
        auto card = [](const char *kart, const QString &art, int kol, double cena) {
            Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                           "VALUES (?, ?, 'шт', ?, 1, ?, ?)",
                           {kart, art, kol, cena, kol * cena});
        };
        card("A", "Магнит", 10, 5);
        card("B", "Рамка", 10, 20);
        card("C", "Альбом", 10, 30);
        card("Z", "Кончились", 0, 7);
        // Both ends of the range are included: 35 prints still earn A, and 36 already earn B and
        // C.
        auto rule = [](const char *kart, int minkf, int maxkf, int kolpod) {
            Database::exec(
                "INSERT INTO present (Kodpres, Minkf, Maxkf, Kolpod) VALUES (?, ?, ?, ?)",
                {kart, minkf, maxkf, kolpod});
        };
        rule("A", 1, 35, 1);
        rule("B", 36, 100, 2);
        rule("C", 36, 200, 1);
        // The range covers each print count used in these tests, so only the stock of 0 can keep Z
        // off the list.
        rule("Z", 0, 1000, 1);
    }

    // Records prints of 9x13 for the order and runs the handler in the gifts screen.
    void recordAndOpenGifts(TfmKlient *w, int ko, const char *prints,
                            const std::function<void(TfmPres *)> &handler)
    {
        // The gifts screen opens during the click on Button1, after the Yes, so the answer and the
        // handler must both be in place before it. The handler is captured by reference and
        // therefore has to run before this method returns.
        inPrintingScreen(w, ko, [&](QWidget *s) {
            typeAndLeave(s, "DBEdit5", prints);
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            whenModal("TfmPres", [&](QWidget *p) { handler(qobject_cast<TfmPres *>(p)); });
            click(find<QPushButton>(s, "Button1"));
        });
    }
    // Gives one string per grid row with the cells joined by spaces, such as "A Магнит 10 1" for
    // code, name, stock and quantity to give. Rows keep the grid's order, so a caller expecting
    // several sorts them first.
    static QStringList offered(TfmPres *p)
    {
        auto *grid = p->findChild<DBGrid *>("DBGrid1");
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->columnCount(); ++c)
                cells << grid->cellText(r, c);
            rows << cells.join(' ');
        }
        return rows;
    }
    static int stock(const char *kart)
    {
        return stored("SELECT Kol FROM sklad WHERE Kart = ?", {kart}).toInt();
    }
};

} // namespace

// The gift ranges (35 prints: A only; 36: B and C, two rules at once), goods with stock 0 not
// offered, No to "Вы уверены?" keeps the list, a gift set to 0 is not given.
TEST_F(TfmPresTest, OffersTheGiftsDueAndIssuesWhatIsLeftToGive)
{
    // Order 10 gets the screen that is closed without issuing and order 11 the one that issues, so
    // a movement can be traced to its order through Ko.
    addTakenOrder(10, 1, 1);
    addTakenOrder(11, 1, 1);
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        recordAndOpenGifts(w, 10, "35", [&](TfmPres *p) {
            EXPECT_EQ(p->windowTitle(), "Подарки за печать фото");
            // The columns by their titles; only the quantity to give is titled in red.
            auto *grid = find<DBGrid>(p, "DBGrid1");
            ASSERT_EQ(grid->columnCount(), 4);
            const QStringList titles = {"Код", "Название", "Наличие", "Подарить"};
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(grid->column(c)->title(), titles[c]);
                // A default QColor is invalid, which here stands for a title without a colour of
                // its own.
                EXPECT_EQ(grid->column(c)->titleColor(), c == 3 ? QColor(Qt::red) : QColor());
            }
            EXPECT_EQ(offered(p), QStringList{"A Магнит 10 1"});
            p->close();
        });
        recordAndOpenGifts(w, 11, "36", [&](TfmPres *p) {
            QStringList rows = offered(p);
            rows.sort();
            EXPECT_EQ(rows, (QStringList{"B Рамка 10 2", "C Альбом 10 1"}));
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::No);
            click(find<QPushButton>(p, "Button1"));
            EXPECT_TRUE(p->isVisible());
            EXPECT_EQ(stock("B"), 10);

            // "Подарить" of C set to 0 in the grid.
            auto *grid = find<DBGrid>(p, "DBGrid1");
            Table *podarok = p->findChild<Table *>("TPodarok");
            // Typing goes to the grid's current cell, so the table is first moved to the row of C;
            // column 3, counted from 0, is "Подарить".
            ASSERT_TRUE(podarok->locate("Kart", "C"));
            grid->setSelectedIndex(3);
            grid->setFocus();
            // The digit has to replace the 1 in the cell. If it were appended, 10 of C would be
            // issued and its stock would fall to 0.
            QTest::keyClicks(grid, "0");
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            click(find<QPushButton>(p, "Button1"));
            EXPECT_FALSE(p->isVisible());
        });
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(stock("A"), 10) << "the gifts of the first order were not issued";
    EXPECT_EQ(stock("B"), 8);
    EXPECT_EQ(stock("C"), 10);
    // Summa follows the stock: the 8 left at the sale price of 20 make 160, down from 200.
    EXPECT_DOUBLE_EQ(stored("SELECT Summa FROM sklad WHERE Kart = 'B'").toDouble(), 160);
    // One movement in all: closing the screen of order 10 wrote none, and C, set to 0, left no
    // movement of quantity 0 either.
    EXPECT_EQ(count("hissklad"), 1);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM hissklad WHERE Ko = 11 AND Kart = 'B' AND Koper = 4 "
                     "AND Kol = 2 AND Cena = 20 AND Data = '2026-03-15' AND Userid = 1 AND "
                     "Kfil = 1")
                  .toInt(),
              1);
    // These are the rows of B and C for order 11. Had the row of A from order 10 survived the
    // second opening, there would be three.
    EXPECT_EQ(count("podarok"), 2) << "the list of the last order stays until the next opening";
}

// A negative quantity is refused; a failing movement issues nothing and keeps the list.
TEST_F(TfmPresTest, BadQuantityAndAFailingIssueIssueNothing)
{
    addTakenOrder(10, 1, 1);
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        // 40 prints earn both B and C, so a failure on one gift can be checked against the other.
        recordAndOpenGifts(w, 10, "40", [&](TfmPres *p) {
            auto *grid = find<DBGrid>(p, "DBGrid1");
            Table *podarok = p->findChild<Table *>("TPodarok");
            ASSERT_TRUE(podarok->locate("Kart", "B"));
            grid->setSelectedIndex(3);
            grid->setFocus();
            QTest::keyClicks(grid, "-3");
            // One click brings two boxes: the question, answered Yes, and the refusal of the
            // quantity.
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage(QRegularExpression("отрицательным"), QMessageBox::Warning);
            click(find<QPushButton>(p, "Button1"));
            // Checked before the second round expects the same question again, so that each round
            // accounts for its own boxes.
            expectAllShown();

            ASSERT_TRUE(podarok->locate("Kart", "B"));
            grid->setSelectedIndex(3);
            grid->setFocus();
            QTest::keyClicks(grid, "1");
            // Only the movement of C is made to fail, so B may already have been handled when the
            // error comes. The stock of B still at 10 and an empty hissklad show that the issue is
            // undone as a whole.
            failWrites("fail", "INSERT", "hissklad", "движение отклонено", "NEW.Kart = 'C'");
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage(QRegularExpression("движение отклонено"), QMessageBox::Critical);
            click(find<QPushButton>(p, "Button1"));
            expectAllShown();
            EXPECT_TRUE(p->isVisible());
            EXPECT_EQ(stock("B"), 10);
            EXPECT_EQ(count("hissklad"), 0);
            p->close();
        });
        click(find<QPushButton>(w, "BBCanc"));
    });
    // Repeated after the screens have closed, so a write made on closing would show as well.
    EXPECT_EQ(stock("B"), 10);
    EXPECT_EQ(stock("C"), 10);
}

// Other programs drive the screen by these names and captions.
TEST_F(TfmPresTest, ControlsCarryTheirNamesAndCaptions)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    // The screen is looked up directly, without recording prints, so these checks need no order or
    // gifts.
    QWidget *s = findScreen("TfmPres");
    EXPECT_EQ(s->windowTitle(), "Подарки за печать фото");
    EXPECT_NE(s->findChild<Query *>("Query1"), nullptr);
    expectControls(s,
                   {{"DBGrid1", "DBGrid", nullptr}, {"Button1", "QPushButton", "Сделать подарок"}},
                   {"Подарки клиенту"});
}
