// The goods sale screen through the real program.

#include "salescreenfixture.h"
#include "support/failingwrite.h"
#include "support/screencontrols.h"

#include "clients/sale.h"
#include "core/otherconnection.h"
#include "core/clock.h"
#include "support/storedtext.h"
#include "ui/dbedit.h"
#include "ui/dblookupcombobox.h"

#include <QTest>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class ProdazaTest : public SaleScreenTest
{
};

TEST_F(ProdazaTest, OpeningPresetsTheClientsDefaults)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(1, [&](TfmKlient *w) {
        // A filtered sale list is switched off by the sale screen.
        w->TProd()->setFilter("oplata=True");
        w->TProd()->setFiltered(true);
        inSale(w, [&](TfmProdaza *s) {
            EXPECT_FALSE(w->TProd()->filtered());
            EXPECT_EQ(w->TProd()->state(), Dataset::State::Insert);
            EXPECT_EQ(field(w, "Kodkl"), 1);
            EXPECT_EQ(field(w, "Kbonus"), 2) << "type \"s\" finds type S whatever the case";
            EXPECT_EQ(field(w, "Avans").toDouble(), 30);
            EXPECT_EQ(field(w, "Kol"), 1);
            for (const char *flag : {"Podarok", "Beznal", "Realis", "Oplata"})
                EXPECT_EQ(field(w, flag), false) << flag;
            EXPECT_EQ(field(w, "Data"), Clock::today());
            EXPECT_EQ(control<QComboBox>(s, "ComboKlient")->currentText(), "Иванов Пётр");
            EXPECT_EQ(control<QComboBox>(s, "ComboBonus")->currentText(), "10%");
            EXPECT_TRUE(control(s, "ComboKart")->hasFocus());
            EXPECT_EQ(w->TKlient()->fieldByName("Kodkl")->asInteger(), 1);
            click(control<QPushButton>(s, "BitBtn2"));
        });
        EXPECT_EQ(w->TProd()->state(), Dataset::State::Browse);
    });
    EXPECT_EQ(count("prosklad"), 0);
}

// The worked example: price 100.00 less 10 % for two, prepayment 30.00: 150.00, and the
// client's prepayment is used up. The two goods lists follow each other.
TEST_F(ProdazaTest, SellsByCodeOrNameAndPricesOnEveryTrigger)
{
    Database::exec("UPDATE sklad SET Cena_pro = 100, Summa = 300 WHERE Kart = 'A1'");
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(1, [&](TfmKlient *w) {
        inSale(w, [&](TfmProdaza *s) {
            auto *byName = control<QComboBox>(s, "ComboSklad");
            type(control(s, "ComboSklad"), "пл", false);
            EXPECT_EQ(byName->currentText(), "Плёнка 36 кадров");
            EXPECT_EQ(control<QComboBox>(s, "ComboKart")->currentText(), "1/36");
            EXPECT_EQ(control<QLineEdit>(s, "DBEdit1")->text(), "10");

            type(control(s, "ComboKart"), "a1", false);
            EXPECT_EQ(byName->currentText(), "Фотоальбом");
            EXPECT_EQ(field(w, "Kart"), "A1");
            EXPECT_EQ(control<QLineEdit>(s, "DBEdit1")->text(), "3");
            EXPECT_EQ(control<QLineEdit>(s, "DBEdit4")->text(), "100,00");
            EXPECT_EQ(field(w, "Kol"), 1);
            EXPECT_DOUBLE_EQ(field(w, "Summa").toDouble(), 100 - 10 - 30);
            enter(s, "DBEdit7", "2");
            EXPECT_DOUBLE_EQ(field(w, "Summa").toDouble(), 150);
            EXPECT_EQ(control<QLineEdit>(s, "DBEdit5")->text(), "150,00");
            save(s);
            EXPECT_FALSE(s->isVisible());
        });
        // The workspace stands on the new sale.
        EXPECT_EQ(field(w, "Ko"), 1);
        EXPECT_EQ(field(w, "Kart"), "A1");
        EXPECT_DOUBLE_EQ(field(w, "Summa").toDouble(), 150);
        EXPECT_EQ(w->TKlient()->fieldByName("Predopl")->asFloat(), 0);
    });
    EXPECT_EQ(Database::scalar("SELECT Kol FROM sklad WHERE Kart = 'A1'").toInt(), 1);
    EXPECT_EQ(storedText("SELECT Koper, Kol FROM hissklad WHERE Ko = 1"), "32");
    EXPECT_EQ(Database::scalar("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(), 0);
}

TEST_F(ProdazaTest, QuantityAboveStockAndBadInputAreRefused)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const QString before = shopState();
    inWorkspace(2, [&](TfmKlient *w) {
        inSale(w, [&](TfmProdaza *s) {
            // Saving with no goods chosen.
            expectMessage(SaleText::NoGoods, QMessageBox::Warning);
            save(s, false);
            expectAllShown();
            EXPECT_TRUE(s->isVisible());

            type(control(s, "ComboKart"), "A1", false);
            expectMessage(SaleText::StockExceeded, QMessageBox::Critical);
            enter(s, "DBEdit7", "4");
            expectAllShown();
            EXPECT_EQ(field(w, "Kol"), 0);
            EXPECT_EQ(s->focusWidget(), control(s, "DBEdit7"));

            // Letters, a negative quantity, a negative prepayment.
            expectMessage(QRegularExpression("not a valid|недопустим|integer|не подходит",
                                             QRegularExpression::CaseInsensitiveOption),
                          QMessageBox::Critical);
            enter(s, "DBEdit7", "два");
            expectAllShown();
            type(control(s, "DBEdit7"), "-2");
            expectMessage(SaleText::BadQuantity, QMessageBox::Warning);
            save(s, false);
            expectAllShown();
            enter(s, "DBEdit7", "1");
            enter(s, "DBEdit6", "-5");
            expectMessage(SaleText::BadAvans, QMessageBox::Warning);
            save(s, false);
            expectAllShown();
            EXPECT_TRUE(s->isVisible());
            click(control<QPushButton>(s, "BitBtn2"));
        });
    });
    EXPECT_EQ(shopState(), before);
}

// Another workstation receives or sells the card while the sale screen is open: the quantity
// is judged by the card as it is now, and the stock shown follows within a second.
TEST_F(ProdazaTest, AnotherWorkstationsReceiptOrSaleOfTheCardIsSeen)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(2, [&](TfmKlient *w) {
        inSale(w, [&](TfmProdaza *s) {
            auto *stock = control<QLineEdit>(s, "DBEdit1");
            type(control(s, "ComboKart"), "A1", false);
            EXPECT_EQ(stock->text(), "3");
            {
                OtherConnection other(Database::path());
                ASSERT_TRUE(
                    other.ok("UPDATE sklad SET Kol = 5, Summa = 5 * Cena_pro WHERE Kart = 'A1'"));
            }
            enter(s, "DBEdit7", "4"); // no refusal: five are there now
            EXPECT_EQ(field(w, "Kol"), 4);
            EXPECT_EQ(stock->text(), "5");

            {
                OtherConnection other(Database::path());
                ASSERT_TRUE(other.ok("UPDATE sklad SET Kol = 0, Summa = 0 WHERE Kart = 'A1'"));
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return stock->text() == "0"; }, 2000));
            expectMessage(SaleText::StockExceeded, QMessageBox::Critical);
            enter(s, "DBEdit7", "1");
            expectAllShown();
            EXPECT_EQ(field(w, "Kol"), 0);
            click(control<QPushButton>(s, "BitBtn2"));
        });
    });
    EXPECT_EQ(count("prosklad"), 0);
}

TEST_F(ProdazaTest, SaleAfterMidnightIsRefused)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(2, [&](TfmKlient *w) {
        inSale(w, [&](TfmProdaza *s) {
            type(control(s, "ComboKart"), "A1", false);
            Clock::set(QDateTime(Clock::today().addDays(1), QTime(0, 0, 5)));
            expectMessage(SaleText::WrongDate, QMessageBox::Critical);
            save(s, false);
            expectAllShown();
            EXPECT_TRUE(s->isVisible());
            click(control<QPushButton>(s, "BitBtn2"));
        });
        (void)w;
    });
    EXPECT_EQ(count("prosklad"), 0);
    EXPECT_EQ(count("hissklad"), 0);
}

TEST_F(ProdazaTest, GiftForAThousandPrints)
{
    Database::exec("UPDATE genguide SET Znach = '150' WHERE rowid = 2");
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    // Not due: refused, and the screen closes without a sale.
    inWorkspace(2, [&](TfmKlient *w) {
        inSale(w, [&](TfmProdaza *s) {
            expectMessage(SaleText::NoGift, QMessageBox::Information);
            click(control<QCheckBox>(s, "CBFree"));
            EXPECT_FALSE(s->isVisible());
        });
        EXPECT_EQ(w->TProd()->state(), Dataset::State::Browse);
    });
    EXPECT_EQ(count("prosklad"), 0);

    Database::exec("INSERT INTO freeware (Datawork, Kodkl, Kolfoto, Kodpres) "
                   "VALUES (?, 2, 1002, 'no_present')",
                   {Clock::today()});
    inWorkspace(2, [&](TfmKlient *w) {
        inSale(w, [&](TfmProdaza *s) {
            click(control<QCheckBox>(s, "CBFree"));
            EXPECT_EQ(field(w, "Podarok"), true);
            EXPECT_EQ(field(w, "Oplata"), true);
            // Only cards up to the limit are offered.
            EXPECT_EQ(s->TSklad()->filter(), "Cena_pro<=150");
            EXPECT_EQ(s->TSklad()->recordCount(), 6);
            Database::exec("UPDATE sklad SET Cena_pro = 200 WHERE Kart = 'A1'");
            s->TSklad()->refresh();
            EXPECT_EQ(s->TSklad()->recordCount(), 5);
            type(control(s, "ComboKart"), "G1", false);
            enter(s, "DBEdit7", "2");
            expectMessage("Внимание!!! Сумма подарка больше 150", QMessageBox::Information);
            // The question says what is sold.
            expectMessage("Вы уверены?", "Продажа: Рамка подарочная, 2 шт., 200,00 руб.",
                          QMessageBox::Question, QMessageBox::Yes);
            save(s, false);
            EXPECT_FALSE(s->isVisible());
            EXPECT_FALSE(s->TSklad()->filtered());
        });
    });
    EXPECT_EQ(storedText("SELECT Podarok, Oplata, Kol, Summa FROM prosklad"), "112200.0");
    EXPECT_EQ(Database::scalar("SELECT Kodpres FROM freeware").toString(), "G1");
}

// A write failing in the middle of the sale stores nothing; the screen stays with the sale.
TEST_F(ProdazaTest, FailingWriteInTheMiddleLeavesEverything)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const QString before = shopState();
    failWrites("fail_move", "INSERT", "hissklad", "движение отклонено");
    inWorkspace(1, [&](TfmKlient *w) {
        inSale(w, [&](TfmProdaza *s) {
            type(control(s, "ComboKart"), "1/", false);
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage(QRegularExpression("движение отклонено"), QMessageBox::Critical);
            save(s, false);
            expectAllShown();
            EXPECT_TRUE(s->isVisible());
            EXPECT_EQ(shopState(), before);
            stopFailing("fail_move", "hissklad");
            save(s);
            EXPECT_FALSE(s->isVisible());
        });
        EXPECT_EQ(w->TKlient()->fieldByName("Free_films")->asInteger(), 6);
    });
    EXPECT_EQ(count("prosklad"), 1);
    EXPECT_EQ(count("hissklad"), 1);
}

// A prepayment typed in the client list just before the sale is the sale's advance, and what
// the sale leaves of it is what stays stored.
TEST_F(ProdazaTest, PrepaymentTypedInTheClientListIsSettledBySale)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(2, [&](TfmKlient *w) {
        w->TKlient()->edit();
        w->TKlient()->fieldByName("Predopl")->setAsFloat(25);
        inSale(w, [&](TfmProdaza *s) {
            EXPECT_EQ(field(w, "Avans").toDouble(), 25);
            type(control(s, "ComboKart"), "A1", false);
            save(s);
        });
        EXPECT_EQ(w->TKlient()->fieldByName("Predopl")->asFloat(), 15);
    });
    EXPECT_EQ(Database::scalar("SELECT Predopl FROM klient WHERE Kodkl = 2").toDouble(), 15);
}

} // namespace

// Other programs drive the screen by these names and captions.
TEST_F(ProdazaTest, ControlsCarryTheirNamesAndCaptions)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QWidget *s = findScreen("TfmProdaza");
    EXPECT_EQ(s->windowTitle(), "Продажа товара");
    for (const char *table : {"TSklad", "Tbonus"})
        EXPECT_NE(s->findChild<Table *>(table), nullptr) << table;
    expectControls(s,
                   {{"ComboKlient", "DBLookupComboBox", nullptr},
                    {"ComboKart", "DBLookupComboBox", nullptr},
                    {"ComboSklad", "DBLookupComboBox", nullptr},
                    {"DBEdit1", "DBEdit", nullptr},
                    {"DBEdit4", "DBEdit", nullptr},
                    {"DBEdit7", "DBEdit", nullptr},
                    {"ComboBonus", "DBLookupComboBox", nullptr},
                    {"DBEdit6", "DBEdit", nullptr},
                    {"DBEdit5", "DBEdit", nullptr},
                    {"CheckFree", "DBCheckBox", "Бесплатно"},
                    {"CheckBeznal", "DBCheckBox", "Безналичный расчёт"},
                    {"CheckRealis", "DBCheckBox", "На реализацию"},
                    {"CheckOplata", "DBCheckBox", "Оплачено"},
                    {"CBFree", "QCheckBox", "Подарок за 1000 фото"},
                    {"DBEdit2", "DBEdit", nullptr},
                    {"DBEdit3", "DBEdit", nullptr},
                    {"Button1", "QPushButton", "Сохранить"},
                    {"BitBtn2", "QPushButton", nullptr}},
                   {"Продажа товара", "Клиент", "Товар", "В наличии/", "Цена", "Количество",
                    "Скидка", "Аванс", "Сумма к оплате", "Дата", "Время"});
}
