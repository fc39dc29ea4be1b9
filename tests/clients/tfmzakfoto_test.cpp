// Taking a film in: "Заказ фото" from the workspace, the defaults, the pricing on leaving the
// films field, the date test, bad input and a failing save.
#include "clients/photoorderfixture.h"
#include "support/failingwrite.h"
#include "support/screencontrols.h"

#include "core/clock.h"
#include "ui/dbgrid.h"
#include "ui/dblookupcombobox.h"

#include <QComboBox>

using namespace kadrix;
using namespace kadrix::test;

namespace {

const char *const WrongDate =
    "Системная дата не совпадает с текущей!!!\r\nПри следующей попытке вы будете "
    "ЗАБЛОКИРОВАНЫ!!!\r\nВыставьте верную дату и перегрузите программу!!!";

class TfmzakFotoTest : public PhotoOrderScreenTest
{
};

} // namespace

// Free films and the prepayment in the price, the empty prepayment, and "Записать" clicked
// while the films field still has the focus.
TEST_F(TfmzakFotoTest, PricesTheDevelopmentAndStoresTheOrder)
{
    const struct
    {
        int kodkl;
        const char *films;
        bool leaveFirst;
        double avans, cena;
    } cases[] = {
        {1, "3", true, 5, 15}, // 1 free film of 3: 2 × 10.00 − 5.00
        // The free film covers it; clicked from the films field. The deposit went to the first
        // order as its advance: none is left for this one.
        {1, "1", false, 0, 0},
        {2, "2", false, 0, 20}, // no deposit: no advance
    };
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    int ko = 0;
    int film = 0;
    inWorkspace([&](TfmKlient *w) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.films);
            ASSERT_TRUE(w->TKlient()->locate("Kodkl", c.kodkl));
            const int kolfilm =
                stored("SELECT Kolfilm FROM klient WHERE Kodkl = ?", {c.kodkl}).toInt();
            inOrderScreen(w, [&](QWidget *s) {
                EXPECT_EQ(s->windowTitle(), "Заказ печати");
                EXPECT_TRUE(find<DBEdit>(s, "DBEdit1")->hasFocus());
                EXPECT_EQ(find<DBLookupComboBox>(s, "ComboFoto")->currentText(), "Стандартный");
                EXPECT_EQ(find<DBLookupComboBox>(s, "ComboKlient")->keyValue(), c.kodkl);
                EXPECT_FALSE(find<DBEdit>(s, "DBEdit5")->isEnabled());
                Table *foto = w->TFoto();
                EXPECT_EQ(foto->state(), Dataset::State::Insert);
                EXPECT_DOUBLE_EQ(foto->fieldByName("Avans")->asFloat(), c.avans);
                EXPECT_EQ(foto->fieldByName("Kbonus")->asInteger(), 1);
                if (c.leaveFirst) {
                    typeAndLeave(s, "DBEdit1", c.films);
                    EXPECT_DOUBLE_EQ(foto->fieldByName("Cena")->asFloat(), c.cena);
                } else {
                    type(find<DBEdit>(s, "DBEdit1"), c.films);
                }
                click(find<QPushButton>(s, "Button1"));
                EXPECT_FALSE(s->isVisible());
            });
            ++ko;
            film += QString(c.films).toInt();
            // The workspace shows the stored order at once, as its current row.
            Table *foto = w->TFoto();
            EXPECT_EQ(foto->state(), Dataset::State::Browse);
            EXPECT_EQ(current(foto, "Ko"), ko);
            EXPECT_DOUBLE_EQ(foto->fieldByName("Cena")->asFloat(), c.cena);
            EXPECT_EQ(current(w->TKlient(), "Kolfilm"), kolfilm + QString(c.films).toInt());
            processEvents();
            auto *clientsGrid = find<DBGrid>(w, "DBGrid1");
            EXPECT_EQ(clientsGrid->cellText(clientsGrid->currentRow(), 1),
                      QString::number(kolfilm + QString(c.films).toInt()));
            auto *photoGrid = find<DBGrid>(w, "DBGrid2");
            EXPECT_EQ(photoGrid->rowCount(), ko);
            EXPECT_EQ(photoGrid->currentRow(), ko - 1);
            EXPECT_EQ(stored("SELECT Kolfilm FROM hisfoto WHERE Ko = ?", {ko}), c.films);
            EXPECT_DOUBLE_EQ(stored("SELECT Cena FROM hisfoto WHERE Ko = ?", {ko}).toDouble(),
                             c.cena);
            EXPECT_EQ(stored("SELECT Kodtarif FROM hisfoto WHERE Ko = ?", {ko}).toInt(), 3);
            EXPECT_EQ(stored("SELECT Film FROM counter").toInt(), film);
        }
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(stored("SELECT AUTO FROM genauto").toInt(), 3);
    EXPECT_EQ(stored("SELECT Kolfilm FROM klient WHERE Kodkl = 1").toInt(), 3 + 3 + 1);
    EXPECT_EQ(stored("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(), 0);
    EXPECT_TRUE(stored("SELECT Predopl FROM klient WHERE Kodkl = 2").isNull());
}

// Two orders in a row for one client, with the photo list filtered: the filter goes off, each
// order has its own number and both add their films.
TEST_F(TfmzakFotoTest, TwoOrdersInARowWithTheListFiltered)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *list = find<QComboBox>(w, "CBFilter");
        list->setCurrentIndex(1); // "Оплаченные", as the operator picks it
        Q_EMIT list->activated(1);
        ASSERT_TRUE(w->TFoto()->filtered());
        auto *clients = find<DBGrid>(w, "DBGrid1");
        for (const char *films : {"2", "4"}) {
            inOrderScreen(w, [&](QWidget *s) {
                EXPECT_FALSE(w->TFoto()->filtered());
                EXPECT_EQ(current(w->TKlient(), "Kodkl"), 1);
                typeAndLeave(s, "DBEdit1", films);
                click(find<QPushButton>(s, "Button1"));
            });
        }
        EXPECT_EQ(w->TFoto()->recordCount(), 2);
        // The labels follow: the filter list names no filter once it is off, and the client's
        // film count is the stored one without moving off the row.
        EXPECT_EQ(list->currentIndex(), -1);
        EXPECT_EQ(list->currentText(), "");
        EXPECT_EQ(clients->cellText(clients->currentRow(), 1), "9");
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(stored("SELECT COUNT(DISTINCT Ko) FROM hisfoto").toInt(), 2);
    EXPECT_EQ(stored("SELECT Kolfilm FROM klient WHERE Kodkl = 1").toInt(), 3 + 6);
    EXPECT_EQ(stored("SELECT Film FROM counter").toInt(), 6);
}

// After midnight of a program started the day before the save is refused; the screen keeps
// the row, and cancelling it leaves nothing, as closing the window does.
TEST_F(TfmzakFotoTest, RefusedAfterMidnightAndCancelLeavesNothing)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        Clock::set(QDateTime(QDate(2026, 3, 16), QTime(0, 5)));
        inOrderScreen(w, [&](QWidget *s) {
            typeAndLeave(s, "DBEdit1", "2");
            expectMessage(WrongDate, QMessageBox::Critical);
            click(find<QPushButton>(s, "Button1"));
            EXPECT_TRUE(s->isVisible());
            EXPECT_EQ(w->TFoto()->state(), Dataset::State::Insert);
            click(find<QPushButton>(s, "BitBtn2"));
        });
        EXPECT_EQ(w->TFoto()->state(), Dataset::State::Browse);
        EXPECT_EQ(w->TFoto()->recordCount(), 0);
        inOrderScreen(w, [&](QWidget *s) {
            typeAndLeave(s, "DBEdit1", "2");
            s->close();
        });
        EXPECT_EQ(w->TFoto()->recordCount(), 0);
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(count("hisfoto"), 0);
    EXPECT_EQ(stored("SELECT AUTO FROM genauto").toInt(), 0);
    EXPECT_EQ(stored("SELECT Film FROM counter").toInt(), 0);
}

// Letters, negative and absurd quantities get a message and store nothing; a failing write
// in the middle of the save shows the engine's message and keeps what was typed.
TEST_F(TfmzakFotoTest, BadInputAndAFailingSaveStoreNothing)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        inOrderScreen(w, [&](QWidget *s) {
            auto *films = find<DBEdit>(s, "DBEdit1");
            expectMessage("Значение 'два' не подходит для поля Kolfilm: нужно целое число.",
                          QMessageBox::Critical);
            typeAndLeave(s, "DBEdit1", "два");
            expectAllShown();
            for (const char *typed : {"-2", "100001"}) {
                SCOPED_TRACE(typed);
                typeAndLeave(s, "DBEdit1", typed);
                expectMessage(QRegularExpression("Количество"), QMessageBox::Warning);
                click(find<QPushButton>(s, "Button1"));
                expectAllShown();
                EXPECT_TRUE(s->isVisible());
            }
            typeAndLeave(s, "DBEdit10", "-1");
            typeAndLeave(s, "DBEdit1", "2");
            expectMessage(QRegularExpression("Аванс"), QMessageBox::Warning);
            click(find<QPushButton>(s, "Button1"));
            expectAllShown();
            typeAndLeave(s, "DBEdit10", "5");

            failWrites("fail", "UPDATE", "counter", "счётчик недоступен");
            expectMessage(QRegularExpression("счётчик недоступен"), QMessageBox::Critical);
            click(find<QPushButton>(s, "Button1"));
            expectAllShown();
            EXPECT_TRUE(s->isVisible());
            EXPECT_EQ(w->TFoto()->state(), Dataset::State::Insert);
            EXPECT_EQ(films->text(), "2");
            EXPECT_EQ(count("hisfoto"), 0);
            EXPECT_EQ(stored("SELECT AUTO FROM genauto").toInt(), 0);
            EXPECT_EQ(stored("SELECT Kolfilm FROM klient WHERE Kodkl = 1").toInt(), 3);

            stopFailing("fail", "counter");
            click(find<QPushButton>(s, "Button1"));
            EXPECT_FALSE(s->isVisible());
        });
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(count("hisfoto"), 1);
    EXPECT_EQ(stored("SELECT Ko FROM hisfoto").toInt(), 1);
    EXPECT_EQ(stored("SELECT Kolfilm FROM klient WHERE Kodkl = 1").toInt(), 5);
}

// Other programs drive the screen by these names and captions.
TEST_F(TfmzakFotoTest, ControlsCarryTheirNamesAndCaptions)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QWidget *s = findScreen("TfmzakFoto");
    EXPECT_EQ(s->windowTitle(), "Заказ печати");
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
                   {"Печать фотографий(заказ)", "Клиент", "Количество плёнок", "плёнок",
                    "Тариф оплаты", "9x13", "10x15", "13x18", "15x20", "на паспорт", "Аванс",
                    "Скидка", "Сумма к оплате", "Дата", "Время"});
}

// The amount follows every input it is made of: an advance or a tariff changed after the films
// were priced prices the order again, also when "Записать" is clicked straight from the
// advance field. Client 2 hands in 3 films, no free film: 3 × 10.00 at tariff 3, 3 × 15.00 at
// tariff 2.
TEST_F(TfmzakFotoTest, AChangedAdvanceOrTariffPricesTheOrderAgain)
{
    const struct
    {
        const char *name;
        int tariff;        // chosen after the films
        const char *avans; // typed after the films
        bool leaveAvans;   // the advance field is left before "Записать"
        double cena;
    } cases[] = {
        {"advance left", 3, "20", true, 30 - 20},
        {"advance, then saved from its field", 3, "50", false, 30 - 50},
        {"another tariff", 2, "0", true, 45},
        {"another tariff and an advance", 2, "5", false, 45 - 5},
    };
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    int ko = 0;
    inWorkspace([&](TfmKlient *w) {
        ASSERT_TRUE(w->TKlient()->locate("Kodkl", 2));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            inOrderScreen(w, [&](QWidget *s) {
                typeAndLeave(s, "DBEdit1", "3");
                EXPECT_DOUBLE_EQ(w->TFoto()->fieldByName("Cena")->asFloat(), 30);
                auto *tariff = find<DBLookupComboBox>(s, "ComboFoto");
                tariff->setKeyValue(c.tariff);
                Q_EMIT tariff->selected();
                if (c.leaveAvans) {
                    typeAndLeave(s, "DBEdit10", c.avans);
                    EXPECT_DOUBLE_EQ(w->TFoto()->fieldByName("Cena")->asFloat(), c.cena);
                } else {
                    type(find<DBEdit>(s, "DBEdit10"), c.avans);
                }
                click(find<QPushButton>(s, "Button1"));
                EXPECT_FALSE(s->isVisible());
            });
            ++ko;
            EXPECT_DOUBLE_EQ(stored("SELECT Cena FROM hisfoto WHERE Ko = ?", {ko}).toDouble(),
                             c.cena);
            EXPECT_DOUBLE_EQ(stored("SELECT Avans FROM hisfoto WHERE Ko = ?", {ko}).toDouble(),
                             QString(c.avans).toDouble());
        }
        click(find<QPushButton>(w, "BBCanc"));
    });
}
