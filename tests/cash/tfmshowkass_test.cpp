#include "cash/cashscreenfixture.h"

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "support/screencontrols.h"
#include "ui/reportpreview.h"

#include <QMessageBox>

using namespace kadrix;
using namespace kadrix::test;

namespace {

const QDate Today(2026, 3, 15);

class ShowKassTest : public CashScreenTest
{
protected:
    // 15.03 (today): an order of 120 paid in cash, a prepayment of 50 on an order entered
    //   today, an expense of 30; cashless, commission and free orders paid today.
    // 14.03: a sale of 80 paid and returned that day.
    // 12.03: a sale of 80 paid, returned on 13.03; an order with a prepayment of 25 entered,
    //   its rest of 75 paid on 13.03.
    void seedDay() override
    {
        addOrder(Order().cena(120).on(Today).paidOn(Today));
        addOrder(Order().cena(200).avans(50).on(Today));
        addExpense(Today, 30, "Бумага для принтера", "Кассир Иванова");
        addOrder(Order().cena(300).avans(20).on(Today).paidOn(Today).cashless());
        addOrder(Order().cena(300).avans(20).on(Today).paidOn(Today).commission());
        addOrder(Order().cena(300).avans(20).on(Today).paidOn(Today).free());
        const QDate d14 = Today.addDays(-1), d12 = Today.addDays(-3), d13 = Today.addDays(-2);
        addSale(Sale().summa(80).on(d14).paidOn(d14).returnedOn(d14));
        addSale(Sale().summa(80).on(d12).paidOn(d12).returnedOn(d13));
        addOrder(Order().cena(75).avans(25).on(d12).paidOn(d13));
    }
};

} // namespace

TEST_F(ShowKassTest, ShowsTheDaysCashAndFollowsTheDate)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    auto *screen = findScreen<TfmShowKass>("TfmShowKass");
    EXPECT_EQ(screen->Label14->text(), "0,00"); // nothing computed yet
    EXPECT_EQ(screen->Label11->text(), "0,00");

    const struct
    {
        QDate day;
        ShownCash cash;
        const char *what;
    } days[] = {
        // A sale without prepayment still makes QProdAvans a sum of 0; only no rows leave blank.
        {Today.addDays(-1), {"", "80", "", "", "0", "80", "0", "0"}, "sold and returned"},
        {Today.addDays(-3), {"", "80", "", "25", "0", "", "105", "105"}, "sale and prepayment"},
        {Today.addDays(-2), {"75", "", "", "", "", "80", "75", "-5"}, "rest paid, refund"},
        {QDate(2026, 3, 1), {"", "", "", "", "", "", "0", "0"}, "a day without movement"},
    };
    inWorkspace([&](QWidget *ws) {
        inCashScreen(ws, [&](TfmShowKass *w) {
            EXPECT_EQ(w->windowTitle(), "Деньги в кассе");
            EXPECT_EQ(w->DTP->date(), Today);
            EXPECT_EQ(shown(w), (ShownCash{"120", "", "30", "50", "", "", "170", "140"}));
            EXPECT_FALSE(w->DBEdit7->isVisible());
            for (const auto &d : days) {
                w->DTP->setDate(d.day);
                EXPECT_EQ(shown(w), d.cash) << d.what;
            }
            EXPECT_EQ(w->DBEdit7->text(), ""); // QBack of the empty day
            w->DTP->setDate(Today.addDays(-1));
            EXPECT_EQ(w->DBEdit7->text(), "80");
        });
        // Opening again starts at today, whatever day was chosen before.
        inCashScreen(ws, [&](TfmShowKass *w) {
            EXPECT_EQ(w->DTP->date(), Today);
            EXPECT_EQ(w->Label14->text(), "170");
            EXPECT_EQ(w->Label11->text(), "140");
        });
    });
}

TEST_F(ShowKassTest, OpensAtTheClocksTodayAndWritesNothing)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const QString before = Database::scalar("SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM "
                                            "prosklad) || '/' || (SELECT COUNT(*) FROM rasxkass) "
                                            "FROM hisfoto")
                               .toString();
    Clock::set(QDateTime(Today.addDays(-1), QTime(9, 0)));
    EXPECT_EQ(todaysCash().cash, "0");
    Clock::set(QDateTime(Today.addDays(-2), QTime(9, 0)));
    EXPECT_EQ(todaysCash().cash, "-5");
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM prosklad) || '/' "
                               "|| (SELECT COUNT(*) FROM rasxkass) FROM hisfoto")
                  .toString(),
              before);
}

// An engine error is shown and the results keep what they said.
TEST_F(ShowKassTest, AFailingQueryKeepsTheResults)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](QWidget *ws) {
        inCashScreen(ws, [&](TfmShowKass *w) {
            ASSERT_EQ(w->Label11->text(), "140");
            Database::exec("ALTER TABLE rasxkass RENAME TO rasxkass_gone");
            expectMessage(QRegularExpression("rasxkass"), QMessageBox::Critical);
            w->DTP->setDate(Today.addDays(-1));
            expectAllShown();
            EXPECT_EQ(w->Label14->text(), "170");
            EXPECT_EQ(w->Label11->text(), "140");
            Database::exec("ALTER TABLE rasxkass_gone RENAME TO rasxkass");
            w->DTP->setDate(Today.addDays(-3));
            EXPECT_EQ(w->Label11->text(), "105");
        });
    });
}

TEST_F(ShowKassTest, PrintsTheDayCloseOfThePickersDay)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    Clock::set(QDateTime(Today, QTime(20, 45, 10)));
    inWorkspace([&](QWidget *ws) {
        inCashScreen(ws, [&](TfmShowKass *w) {
            // An expense entered while the screen is up is on the paper and on the screen.
            addExpense(Today, 12.5, "Вода", "Кассир Петров");
            whenModal("ReportPreview", [&](QWidget *p) {
                const ReportDocument &doc = qobject_cast<ReportPreview *>(p)->document();
                EXPECT_EQ(doc.pageCount(), 1);
                QStringList texts;
                for (const auto &t : doc.texts())
                    texts << t.text;
                const QString all = texts.join('|');
                for (const char *t :
                     {"ЗАКРЫТИЕ КАССОВОГО ДНЯ|Касса на|15.03.2026",
                      "Печать фото|120,00|Аванс|50,00", "\"Вал\" всего|170,00",
                      "Расход кассы|42,50|Возврат товара|0,00", "Деньги в кассе|127,50",
                      "Бумага для принтера|Кассир Иванова|30,00", "Вода|Кассир Петров|12,50",
                      "Итого расход|42,50", "15.03.2026|20:45:10"})
                    EXPECT_TRUE(all.contains(QString::fromUtf8(t)))
                        << t << "\nin " << all.toStdString();
                p->close();
            });
            click(w->Button1);
            EXPECT_EQ(w->Label11->text(), "127,5");
            EXPECT_EQ(w->DBEdit3->text(), "42,5");

            // Another day on the picker prints that day, with no expenses listed.
            w->DTP->setDate(Today.addDays(-2));
            whenModal("ReportPreview", [&](QWidget *p) {
                QStringList texts;
                for (const auto &t : qobject_cast<ReportPreview *>(p)->document().texts())
                    texts << t.text;
                const QString all = texts.join('|');
                for (const char *t :
                     {"Касса на|13.03.2026", "Печать фото|75,00", "Возврат товара|80,00",
                      "Деньги в кассе|-5,00", "Сумма|Итого расход|0,00"})
                    EXPECT_TRUE(all.contains(QString::fromUtf8(t)))
                        << t << "\nin " << all.toStdString();
                EXPECT_FALSE(all.contains("Вода"));
                p->close();
            });
            click(w->Button1);
        });
    });
}

// Other programs drive the screen by these names and captions.
TEST_F(ShowKassTest, ControlsCarryTheirNamesAndCaptions)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QWidget *s = findScreen("TfmShowKass");
    EXPECT_EQ(s->windowTitle(), "Деньги в кассе");
    for (const char *query : {"QKassaFoto", "QKassaProd", "QKassaRasx", "QFotoAvans", "QProdAvans",
                              "QKassaVozv", "QBack"})
        EXPECT_NE(s->findChild<Query *>(query), nullptr) << query;
    expectControls(s,
                   {{"DTP", "DatePicker", nullptr},
                    {"DBEdit1", "DBEdit", nullptr},
                    {"DBEdit2", "DBEdit", nullptr},
                    {"DBEdit3", "DBEdit", nullptr},
                    {"DBEdit4", "DBEdit", nullptr},
                    {"DBEdit5", "DBEdit", nullptr},
                    {"DBEdit6", "DBEdit", nullptr},
                    {"DBEdit7", "DBEdit", nullptr},
                    {"Label14", "QLabel", "0,00"},
                    {"Label11", "QLabel", "0,00"}},
                   {"Касса на", "составляет", "Печать фото", "Аванс", "+", "Продажа товаров",
                    "\"Вал\" всего", "-", "Расход кассы", "Возврат товара", "=", "Деньги в кассе"});
}
