#include "app/reportcommand.h"

#include "cash/cashscreenfixture.h"
#include "core/clock.h"
#include "core/journal/journalhead.h"
#include "core/settings.h"

#include <QFile>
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

    // The screen's figure as the paper prints money: blank is 0, then two decimals (these
    // figures are all below a thousand: no separator).
    static QString onPaper(const QString &shown)
    {
        bool ok = true;
        const double v = shown.isEmpty() ? 0 : Settings::locale().toDouble(shown, &ok);
        EXPECT_TRUE(ok) << shown.toStdString();
        return moneyDisplayText(v);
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

// Money on paper reads as money where no form is laid down for it (the day close), and keeps
// "###0.00" where one is (the stock list); the CSV beside either keeps its plain "0.00" cells.
TEST_F(DayCloseTest, MoneyOnPaperReadsAsMoneyWhereNoFormIsLaidDown)
{
    addExpense(Today, 1234567.5, "Ремонт витрины", "Иванова");
    Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                   "VALUES ('R1', ?, 'шт', 3, 1000, 2345.6, 7036.8)",
                   {"Рамка дубовая"});
    const struct
    {
        QStringList args;
        const char *paper; // as pdftotext reads it: the thin space as a space
        const char *csv;
    } cases[] = {
        {{"TfmShowKass", "--param", "d1=2026-03-15"},
         "Ремонт витрины +Иванова +1 234 567,50",
         "1234567.50"},
        {{"TfmShowKass", "--param", "d1=2026-03-15"}, "Итого расход +1 234 610,00", "12.50"},
        {{"TSkladOst"}, "Рамка дубовая +шт +3 +2345,60 +7036,80", "7036.80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.paper);
        const QString pdf = folder() + "/money.pdf", csv = folder() + "/money.csv";
        QString said;
        ASSERT_EQ(report(QStringList(c.args)
                             << "--database" << databasePath() << "--pdf" << pdf << "--csv" << csv,
                         &said),
                  0)
            << said.toStdString();
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(c.paper))))
            << text.toStdString();
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(written.contains(QString::fromUtf8(c.csv))) << written.toStdString();
        EXPECT_FALSE(written.contains(QChar(0x2009)));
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
