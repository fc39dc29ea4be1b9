// Recording the prints: "Записать" on the workspace's photo list, the repricing, the
// confirmation, the client's print counter and the gift for 1000 photos, the prepayment, the
// payment stamp, counter.db and the passport paper, then the gifts screen.
#include "clients/photoorderfixture.h"
#include "support/failingwrite.h"
#include "support/screencontrols.h"
#include "support/storedtext.h"

#include "core/clock.h"
#include "ui/dbcheckbox.h"
#include "ui/dblookupcombobox.h"

using namespace kadrix;
using namespace kadrix::test;

namespace {

// Compared with the whole message text, so the line break and the punctuation have to match what
// the screen shows.
const char *const PaperMissing =
    "ВНИМАНИЕ!!! Код фотобумаги не найден\r\nОбратитесь к администратору!";

// Works on orders already taken in, entered through the workspace. The helpers below read the
// database directly, so a test can tell what was stored from what the open datasets merely hold.
class TfmfotoTest : public PhotoOrderScreenTest
{
protected:
    // Answers "Вы уверены?" with Yes and closes the gifts screen that follows.
    void saveAndSkipGifts(QWidget *s)
    {
        // Both answers are queued before the click, since the save asks its question and opens the
        // gifts screen before the click returns.
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        whenModal("TfmPres", [](QWidget *pres) { pres->close(); });
        click(find<QPushButton>(s, "Button1"));
    }
    static QVariant order(int ko, const char *field)
    {
        // A column name cannot be a bound parameter, so it is put into the SQL text, while the
        // order number is bound.
        return stored(QString("SELECT %1 FROM hisfoto WHERE Ko = ?").arg(field), {ko});
    }
    static QVariant client(int kodkl, const char *field)
    {
        return stored(QString("SELECT %1 FROM klient WHERE Kodkl = ?").arg(field), {kodkl});
    }
};

} // namespace

// Repriced on every trigger; saved twice with 36 and then 40 prints the counters grow by 36 and
// then by 4; "Оплачено" left unticked keeps the order unpaid.
TEST_F(TfmfotoTest, RecordsThePrintsAndCountsThemOnce)
{
    addTakenOrder(10, 1, 3, 3, 5); // 1 free film of 3: 20.00 development, 5.00 advance
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        inPrintingScreen(w, 10, [&](QWidget *s) {
            EXPECT_EQ(s->windowTitle(), "Печать фотографий");
            // The gift table the goods sale also looks the thousand-print gift up in.
            auto *free = s->findChild<Table *>("TFree");
            ASSERT_NE(free, nullptr);
            EXPECT_EQ(free->tableName(), "freeware.db");
            EXPECT_TRUE(find<DBLookupComboBox>(s, "ComboFoto")->hasFocus());
            EXPECT_FALSE(find<DBEdit>(s, "DBEdit1")->isEnabled());
            EXPECT_FALSE(find<DBEdit>(s, "DBEdit10")->isEnabled());
            Table *foto = w->TFoto();
            EXPECT_EQ(foto->state(), Dataset::State::Edit);
            typeAndLeave(s, "DBEdit5", "36");
            EXPECT_DOUBLE_EQ(foto->fieldByName("Cena")->asFloat(), 90 + 20 - 5);
            EXPECT_EQ(foto->fieldByName("Kolkadr")->asInteger(), 36);
            find<DBLookupComboBox>(s, "ComboBonus")->setKeyValue(2);
            Q_EMIT find<DBLookupComboBox>(s, "ComboBonus")->selected();
            EXPECT_DOUBLE_EQ(foto->fieldByName("Cena")->asFloat(), 81 + 20 - 5);
            find<DBLookupComboBox>(s, "ComboFoto")->setKeyValue(2);
            Q_EMIT find<DBLookupComboBox>(s, "ComboFoto")->selected();
            EXPECT_DOUBLE_EQ(foto->fieldByName("Cena")->asFloat(), 36 * 4 * 0.9 + 30 - 5);
            find<DBLookupComboBox>(s, "ComboFoto")->setKeyValue(3);
            Q_EMIT find<DBLookupComboBox>(s, "ComboFoto")->selected();
            saveAndSkipGifts(s);
            EXPECT_FALSE(s->isVisible());
        });
        EXPECT_EQ(w->TFoto()->state(), Dataset::State::Browse);
        EXPECT_EQ(current(w->TFoto(), "Ko"), 10);
        EXPECT_EQ(current(w->TFoto(), "Kolkadr"), 36);
        EXPECT_EQ(current(w->TKlient(), "Kolkadr"), 40 + 36);

        inPrintingScreen(w, 10, [&](QWidget *s) {
            typeAndLeave(s, "DBEdit5", "40");
            saveAndSkipGifts(s);
        });
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(order(10, "F9x13").toInt(), 40);
    EXPECT_EQ(order(10, "Kolkadr").toInt(), 40);
    EXPECT_DOUBLE_EQ(order(10, "Cena").toDouble(), 100 * 0.9 + 20 - 5);
    EXPECT_EQ(order(10, "Kbonus").toInt(), 2);
    EXPECT_EQ(order(10, "Oplata").toInt(), 0);
    EXPECT_TRUE(order(10, "Dataopl").isNull());
    EXPECT_TRUE(order(10, "Timeopl").isNull());
    EXPECT_EQ(client(1, "Kolkadr").toInt(), 40 + 40);
    EXPECT_EQ(stored("SELECT Foto FROM counter").toInt(), 40);
    EXPECT_DOUBLE_EQ(client(1, "Predopl").toDouble(), 5)
        << "the advance left the deposit when the order was taken, not now";
    EXPECT_EQ(client(1, "Free_films").toInt(), 1) << "an unpaid order uses no free films";
}

// No to "Вы уверены?" writes nothing and keeps the edits on the screen; Cancel then drops them.
// A paid order is refused by the workspace.
TEST_F(TfmfotoTest, NoWritesNothingAndAPaidOrderIsRefused)
{
    addTakenOrder(10, 1, 1);
    addTakenOrder(11, 1, 1);
    Database::exec("UPDATE hisfoto SET Oplata = TRUE WHERE Ko = 11");
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        inPrintingScreen(w, 10, [&](QWidget *s) {
            typeAndLeave(s, "DBEdit6", "12");
            // The question says what is recorded.
            expectMessage("Вы уверены?", "Запись печати: Иванов Пётр, 12 отпечатков, 36,00 руб.",
                          QMessageBox::Question, QMessageBox::No);
            click(find<QPushButton>(s, "Button1"));
            EXPECT_TRUE(s->isVisible());
            EXPECT_EQ(w->TFoto()->fieldByName("F10x15")->asInteger(), 12);
            EXPECT_EQ(order(10, "F10x15").toInt(), 0);
            click(find<QPushButton>(s, "BitBtn2"));
        });
        EXPECT_EQ(w->TFoto()->state(), Dataset::State::Browse);
        EXPECT_EQ(current(w->TFoto(), "F10x15"), 0);

        ASSERT_TRUE(w->TFoto()->locate("Ko", 11));
        expectMessage("Оплаченый или записаный заказ изменить нельзя!!!", QMessageBox::NoIcon);
        click(find<QAction>(w, "PFZapis"));
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(client(1, "Kolkadr").toInt(), 40);
    EXPECT_EQ(stored("SELECT Foto FROM counter").toInt(), 0);
}

// 980 + 30 → the gift row with 1010, the warning, the counter back at 0; ticking "Оплачено"
// stamps the payment and uses up the free films; the deposit, which gave the advance when the
// order was taken, is left as it is by a price that uses the whole advance; all for the order's
// own client even when another one is current in the workspace.
TEST_F(TfmfotoTest, ThousandGiftPaymentAndPrepaymentGoToTheOrdersClient)
{
    addTakenOrder(10, 1, 3, 3, 50); // development 20.00, advance 50.00
    Database::exec("UPDATE klient SET Kolkadr = 980, Predopl = 7 WHERE Kodkl = 1");
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(14, 30)));
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        ASSERT_TRUE(w->TKlient()->locate("Kodkl", 2));
        inPrintingScreen(w, 10, [&](QWidget *s) {
            typeAndLeave(s, "DBEdit5", "4"); // 10.00 + 20.00 − 50.00 = −20.00
            typeAndLeave(s, "DBEdit6", "26");
            click(find<DBCheckBox>(s, "CheckOplata"));
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage("ВНИМАНИЕ!!! У клиента 1010 фотографий.\r\nСчётчик будет сброшен в 0 "
                          "!\r\nНЕ ЗАБУДЬТЕ СДЕЛАТЬ ПОДАРОК !",
                          QMessageBox::NoIcon);
            whenModal("TfmPres", [](QWidget *pres) { pres->close(); });
            click(find<QPushButton>(s, "Button1"));
        });
        EXPECT_EQ(current(w->TKlient(), "Kodkl"), 2);
        click(find<QPushButton>(w, "BBCanc"));
    });
    const double cena = 10 + 26 * 3 + 20 - 50;
    EXPECT_DOUBLE_EQ(order(10, "Cena").toDouble(), cena);
    EXPECT_EQ(order(10, "Oplata").toInt(), 1);
    EXPECT_EQ(order(10, "Dataopl").toString(), "2026-03-15");
    EXPECT_EQ(storedValueText(order(10, "Timeopl")), "14:30:00");
    EXPECT_EQ(client(1, "Kolkadr").toInt(), 0);
    EXPECT_EQ(client(1, "Free_films").toInt(), 0);
    EXPECT_DOUBLE_EQ(client(1, "Predopl").toDouble(), 7) << "the price used the whole advance";
    EXPECT_EQ(client(2, "Kolkadr").toInt(), 40);
    EXPECT_TRUE(client(2, "Predopl").isNull());
    EXPECT_EQ(stored("SELECT COUNT(*) FROM freeware WHERE Kodkl = 1 AND Kolfoto = 1010 AND "
                     "Kodpres = 'no_present' AND Datawork = '2026-03-15'")
                  .toInt(),
              1);
}

// An advance above the price: recording the prints leaves the deposit alone (the amount shows
// what the order did not use), and paying the order puts that part back on the deposit.
TEST_F(TfmfotoTest, PrepaymentAboveThePriceStaysWithTheClient)
{
    addTakenOrder(10, 1, 3, 3, 50);
    addTakenOrder(11, 1, 3, 3, 50);
    Database::exec("UPDATE klient SET Predopl = 7 WHERE Kodkl = 1");
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        inPrintingScreen(w, 10, [&](QWidget *s) {
            typeAndLeave(s, "DBEdit5", "4"); // 10.00 + 20.00 − 50.00
            saveAndSkipGifts(s);
        });
        EXPECT_DOUBLE_EQ(w->TKlient()->fieldByName("Predopl")->asFloat(), 7);
        inPrintingScreen(w, 11, [&](QWidget *s) {
            typeAndLeave(s, "DBEdit5", "4");
            click(find<DBCheckBox>(s, "CheckOplata"));
            saveAndSkipGifts(s);
        });
        EXPECT_DOUBLE_EQ(w->TKlient()->fieldByName("Predopl")->asFloat(), 7 + 20);
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_DOUBLE_EQ(order(10, "Cena").toDouble(), -20);
    EXPECT_DOUBLE_EQ(order(11, "Cena").toDouble(), -20);
    EXPECT_DOUBLE_EQ(client(1, "Predopl").toDouble(), 7 + 20);
}

// Passport photos at tariff 3 use paper from stock with a Koper 4 movement under the order's
// number; at tariff 2 they do not; a missing paper card is reported and writes nothing.
TEST_F(TfmfotoTest, PassportPaper)
{
    // Each case names the tariff, the paper code put into the guide, the stock expected afterwards
    // and whether the missing-paper message is due. The third code has no card in stock.
    const struct
    {
        int kodtarif;
        const char *paper;
        int stock;
        bool missing;
    } cases[] = {{3, "0/PASP", 96, false}, {2, "0/PASP", 100, false}, {3, "9/NONE", 100, true}};
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    int ko = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kodtarif);
        // Every pass starts from 100 pieces worth 200.00, or 2.00 each, and with no movements, so
        // the cases do not depend on each other.
        Database::exec("UPDATE sklad SET Kol = 100, Summa = 200");
        Database::exec("DELETE FROM hissklad");
        // The guide row is found by the slash in its value. Both codes used here contain one, so
        // the row written by one pass is found again by the next; a code without a slash would
        // break that.
        Database::exec("UPDATE genguide SET Znach = ? WHERE Znach LIKE '%/%'", {c.paper});
        // A new order number for each pass, 11 to 13, and no films.
        addTakenOrder(++ko, 1, 0, c.kodtarif);
        inWorkspace([&](TfmKlient *w) {
            inPrintingScreen(w, ko, [&](QWidget *s) {
                typeAndLeave(s, "DBEdit9", "4");
                expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
                if (c.missing)
                    expectMessage(PaperMissing, QMessageBox::NoIcon);
                whenModal("TfmPres", [](QWidget *pres) { pres->close(); });
                click(find<QPushButton>(s, "Button1"));
            });
            click(find<QPushButton>(w, "BBCanc"));
        });
        // The order itself is saved in all three cases. A missing paper card holds back the stock
        // change and its movement, not the prints.
        EXPECT_EQ(order(ko, "Pasp").toInt(), 4);
        EXPECT_EQ(stored("SELECT Kol FROM sklad").toInt(), c.stock);
        // The card's total has to follow its quantity at 2.00 a piece: 96 left are worth 192.00.
        EXPECT_DOUBLE_EQ(stored("SELECT Summa FROM sklad").toDouble(), c.stock * 2.0);
        const int movements = c.stock == 100 ? 0 : 1;
        EXPECT_EQ(stored("SELECT COUNT(*) FROM hissklad WHERE Ko = ? AND Kart = '0/PASP' AND "
                         "Koper = 4 AND Kol = 4 AND Cena = 2 AND Userid = 1 AND Kfil = 1",
                         {ko})
                      .toInt(),
                  movements);
        // Counts the rows without conditions as well, so a second movement, or one with other
        // values than those asked for above, fails the test.
        EXPECT_EQ(count("hissklad"), movements);
    }
}

// A write refused in the middle of the save (the paper movement) leaves the database as it was
// and the screen open with what was typed.
TEST_F(TfmfotoTest, AFailingWriteLeavesNothingAndKeepsTheScreen)
{
    addTakenOrder(10, 1, 1);
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    // Passport prints cause the movement, so the 2 typed into DBEdit9 below are what makes the
    // save reach the refused insert.
    failWrites("fail", "INSERT", "hissklad", "движение отклонено");
    inWorkspace([&](TfmKlient *w) {
        inPrintingScreen(w, 10, [&](QWidget *s) {
            typeAndLeave(s, "DBEdit5", "10");
            typeAndLeave(s, "DBEdit9", "2");
            click(find<DBCheckBox>(s, "CheckOplata"));
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage(QRegularExpression("движение отклонено"), QMessageBox::Critical);
            click(find<QPushButton>(s, "Button1"));
            // Makes sure the question and the error have both appeared before the state is
            // examined and further messages are queued.
            expectAllShown();
            EXPECT_TRUE(s->isVisible());
            // The dataset has to return to edit with the typed values and the payment tick intact,
            // though the stored row shows none of them. The operator can then save again without
            // retyping.
            EXPECT_EQ(w->TFoto()->state(), Dataset::State::Edit);
            EXPECT_EQ(w->TFoto()->fieldByName("F9x13")->asInteger(), 10);
            EXPECT_TRUE(w->TFoto()->fieldByName("Oplata")->asBoolean());
            EXPECT_EQ(order(10, "F9x13").toInt(), 0);
            EXPECT_EQ(order(10, "Oplata").toInt(), 0);
            // The client, the print counter and the stock are read while the screen is still open,
            // so undoing the save cannot be left to Cancel.
            EXPECT_EQ(client(1, "Kolkadr").toInt(), 40);
            EXPECT_EQ(client(1, "Free_films").toInt(), 1);
            EXPECT_EQ(stored("SELECT Foto FROM counter").toInt(), 0);
            EXPECT_EQ(stored("SELECT Kol FROM sklad").toInt(), 100);

            // Absurd and negative counts are refused before anything is written.
            for (const char *typed : {"100001", "-1"}) {
                typeAndLeave(s, "DBEdit6", typed);
                // The counts are checked after the operator's Yes, so the question comes first and
                // the warning second for both values.
                expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
                expectMessage(QRegularExpression("Количество"), QMessageBox::Warning);
                click(find<QPushButton>(s, "Button1"));
                expectAllShown();
            }
            click(find<QPushButton>(s, "BitBtn2"));
        });
        click(find<QPushButton>(w, "BBCanc"));
    });
    // Cancel dropped the edits left by the three refused saves, so no prints reached the order.
    EXPECT_EQ(order(10, "Kolkadr").toInt(), 0);
}

// Other programs drive the screen by these names and captions.
TEST_F(TfmfotoTest, ControlsCarryTheirNamesAndCaptions)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    // The screen is examined without an order being opened in it, so the names and captions must
    // be there from its construction.
    QWidget *s = findScreen("Tfmfoto");
    EXPECT_EQ(s->windowTitle(), "Печать фотографий");
    expectControls(s,
                   {{"ComboKlient", "DBLookupComboBox", nullptr},
                    {"DBEdit1", "DBEdit", nullptr},
                    {"ComboFoto", "DBLookupComboBox", nullptr},
                    {"DBEdit5", "DBEdit", nullptr},
                    {"DBEdit6", "DBEdit", nullptr},
                    {"DBEdit7", "DBEdit", nullptr},
                    {"DBEdit8", "DBEdit", nullptr},
                    {"DBEdit9", "DBEdit", nullptr},
                    {"DBEdit10", "DBEdit", nullptr},
                    {"ComboBonus", "DBLookupComboBox", nullptr},
                    {"CheckFree", "DBCheckBox", "Бесплатно"},
                    {"CheckBeznal", "DBCheckBox", "Безналичный расчёт"},
                    {"CheckRealis", "DBCheckBox", "На реализацию"},
                    {"CheckOplata", "DBCheckBox", "Оплачено"},
                    {"DBEdit4", "DBEdit", nullptr},
                    {"DBEdit2", "DBEdit", nullptr},
                    {"DBEdit3", "DBEdit", nullptr},
                    {"DBEdit11", "DBEdit", nullptr},
                    {"Label8", "QLabel", ""},
                    {"Button1", "QPushButton", "Записать"},
                    {"BitBtn2", "QPushButton", nullptr}},
                   {"Печать фотографий", "Клиент", "Количество плёнок", "плёнок", "Тариф оплаты",
                    "9x13", "10x15", "13x18", "15x20", "на паспорт", "Аванс", "Скидка",
                    "Сумма к оплате", "Дата", "Время"});
}
