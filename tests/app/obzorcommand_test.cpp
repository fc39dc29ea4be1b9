// The overview printed from the command line by a process of its own with no display at all:
// its charts are drawn offscreen into the PDF.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    return env;
}

int run(const QStringList &args, QByteArray *out = nullptr, const QByteArray &input = {})
{
    QProcess p;
    p.setProcessEnvironment(withoutDisplay());
    p.start(KADRIX_EXECUTABLE, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (out)
        *out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(ObzorCommandTest, PrintsTheOverviewWithItsChartsWithoutADisplay)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("shop.db"), pdf = dir.filePath("obzor.pdf");
    QByteArray out;
    ASSERT_EQ(run({"demo", "--database", db, "--admin", "admin", "--clients", "40", "--orders",
                   "300", "--sales", "300", "--movements", "200"},
                  &out, "password1\npassword1\n"),
              0)
        << out.toStdString();
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    ASSERT_EQ(run({"report", "TObzor", "--database", db, "--param",
                   "d1=" + first.addMonths(-1).toString(Qt::ISODate), "--param",
                   "d2=" + first.addDays(-1).toString(Qt::ISODate), "--pdf", pdf},
                  &out),
              0)
        << out.toStdString();
    EXPECT_TRUE(out.contains("Wrote")) << out.toStdString();
    QProcess text;
    text.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    text.waitForFinished(60000);
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_EQ(pages.count('\f'), 3);
    // The charts' own titles and legends are text of the PDF: they were drawn as charts.
    for (const char *words :
         {"Выручка по дням", "Наличные", "Безнал", "Авансы", "Отпечатано фото по дням",
          "Десять товаров с наибольшей выручкой", "Неоплаченные заказы и продажи",
          "Сравнение с тем же периодом год назад"})
        EXPECT_TRUE(pages.contains(QString::fromUtf8(words))) << words;
}
