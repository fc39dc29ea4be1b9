#include "app/reportcommand.h"

#include "cash/cashscreenfixture.h"
#include "core/clock.h"
#include "core/journal/journalhead.h"
#include "core/settings.h"

#include <QProcess>
#include <QRegularExpression>

#include <iostream>
#include <sstream>

using namespace kadrix;
using namespace kadrix::test;

namespace {

const QDate Today(2026, 3, 15);

class DayCloseTest : public CashScreenTest
{
protected:
    void seedDay() override
    {
        addOrder(Order().cena(120).on(Today).paidOn(Today));
        addOrder(Order().cena(200).avans(50).on(Today));
        addSale(Sale().summa(35.4).avans(4.6).on(Today).paidOn(Today));
        addSale(Sale().summa(80).on(Today).paidOn(Today).returnedOn(Today));
        addExpense(Today, 30, "Бумага для принтера", "Иванова");
        addExpense(Today, 12.5, "Вода", "Петров");
        const QDate d13 = Today.addDays(-2), d12 = Today.addDays(-3);
        addSale(Sale().summa(80).on(d12).paidOn(d12).returnedOn(d13));
        addOrder(Order().cena(75).avans(25).on(d12).paidOn(d13));
    }

    // `kadrix report ARGS` in-process; its exit code and what it wrote to standard error.
    static int report(const QStringList &args, QString *out = nullptr)
    {
        std::ostringstream err, o;
        std::streambuf *oldErr = std::cerr.rdbuf(err.rdbuf());
        std::streambuf *oldOut = std::cout.rdbuf(o.rdbuf());
        const int code = reportCommand(args);
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        if (out)
            *out = QString::fromStdString(o.str() + err.str());
        return code;
    }

    static QString pdfText(const QString &pdf)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QString("pdftotext failed: ") + p.readAllStandardError();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The screen's figure as the paper prints money: blank is 0, then "###0.00".
    static QString onPaper(const QString &shown)
    {
        bool ok = true;
        const double v = shown.isEmpty() ? 0 : Settings::locale().toDouble(shown, &ok);
        EXPECT_TRUE(ok) << shown.toStdString();
        return moneyText(v);
    }

    // The PDF's line that holds the caption, with the figure after it.
    static ::testing::AssertionResult printed(const QString &text, const QString &caption,
                                              const QString &figure, int nth = 0)
    {
        int seen = 0;
        for (const QString &line : text.split('\n')) {
            const qsizetype at = line.indexOf(caption);
            if (at < 0 || seen++ < nth)
                continue;
            const QStringList rest = line.mid(at + caption.size()).split(' ', Qt::SkipEmptyParts);
            if (!rest.isEmpty() && rest.first() == figure)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure()
                   << caption.toStdString() << " reads '" << line.toStdString() << "', not "
                   << figure.toStdString();
        }
        return ::testing::AssertionFailure() << caption.toStdString() << " missing in\n"
                                             << text.toStdString();
    }
};

} // namespace

// The paper a shop files in the evening says what the screen said for the same day.
TEST_F(DayCloseTest, ThePrintedDayCloseShowsTheScreensFigures)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    Clock::set(QDateTime(Today, QTime(20, 45, 10)));
    for (const QDate &day : {Today, Today.addDays(-2)}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        ShownCash screen;
        inWorkspace([&](QWidget *ws) {
            inCashScreen(ws, [&](TfmShowKass *w) {
                w->DTP->setDate(day);
                screen = shown(w);
            });
        });
        const QString pdf = folder() + "/dayclose.pdf";
        QString said;
        ASSERT_EQ(report({"TfmShowKass", "--database", databasePath(), "--param",
                          "d1=" + day.toString(Qt::ISODate), "--pdf", pdf},
                         &said),
                  0)
            << said.toStdString();
        EXPECT_TRUE(said.contains("(1 page)")) << said.toStdString();
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains("ЗАКРЫТИЕ КАССОВОГО ДНЯ"));
        EXPECT_TRUE(printed(text, "Касса на", shortDateText(day)));
        EXPECT_TRUE(printed(text, "Печать фото", onPaper(screen.foto)));
        EXPECT_TRUE(printed(text, "Аванс", onPaper(screen.fotoAvans), 0));
        EXPECT_TRUE(printed(text, "Продажа товаров", onPaper(screen.prod)));
        EXPECT_TRUE(printed(text, "Аванс", onPaper(screen.prodAvans), 1));
        EXPECT_TRUE(printed(text, "\"Вал\" всего", onPaper(screen.gross)));
        EXPECT_TRUE(printed(text, "Расход кассы", onPaper(screen.rasx)));
        EXPECT_TRUE(printed(text, "Возврат товара", onPaper(screen.vozv)));
        EXPECT_TRUE(printed(text, "Деньги в кассе", onPaper(screen.cash)));
        EXPECT_TRUE(printed(text, "Итого расход", onPaper(screen.rasx)));
        EXPECT_TRUE(printed(text, "Напечатано", "15.03.2026"));
        EXPECT_TRUE(text.contains("20:45:10"));
        // The journal's head on the filed page.
        const JournalHead::Head head = JournalHead::current();
        EXPECT_TRUE(
            text.contains(QString("Протокол: строка %1, %2").arg(head.row).arg(head.hash.left(16))))
            << text.toStdString();
        if (day == Today) {
            EXPECT_EQ(screen,
                      (ShownCash{"120", "115,4", "42,5", "50", "4,6", "80", "210", "167,5"}));
            EXPECT_TRUE(text.contains(QRegularExpression("Бумага для принтера +Иванова +30,00")));
            EXPECT_TRUE(text.contains(QRegularExpression("Вода +Петров +12,50")));
        } else {
            EXPECT_EQ(screen.cash, "-5");
            EXPECT_FALSE(text.contains("Бумага"));
        }
    }
}

TEST_F(DayCloseTest, TheCommandLineListsTheDayCloseAndNeedsItsDay)
{
    EXPECT_TRUE(reportUsage().contains(QRegularExpression("TfmShowKass +\\(Закрытие дня\\)\n +"
                                                          "--param d1=VALUE")))
        << reportUsage().toStdString();
    QString said;
    EXPECT_EQ(
        report({"TfmShowKass", "--database", databasePath(), "--pdf", folder() + "/x.pdf"}, &said),
        2);
    EXPECT_TRUE(said.contains("needs --param d1=VALUE")) << said.toStdString();
    EXPECT_EQ(report({"TfmShowKass", "--database", databasePath(), "--param", "d1=32.13.2026",
                      "--pdf", folder() + "/x.pdf"},
                     &said),
              2);
}
