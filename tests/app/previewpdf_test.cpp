// The preview of a long report saves its PDF page by page, as the command line writes it: the
// same pages with the same texts, while the window keeps only the pages it shows.
#include "app/reportcommand.h"
#include "core/clock.h"
#include "core/demodata.h"
#include "core/engine/dataset.h"
#include "core/store/database.h"
#include "reports/svodreport.h"
#include "support/harness.h"
#include "ui/reportpreview.h"

#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class PreviewPdfTest : public ScreenTest
{
protected:
    void seed() override { fillDemo({60, 600, 600, 600}); }
};

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pagesOf(const QString &pdf)
{
    const QRegularExpression pages("Pages:\\s+(\\d+)");
    const auto m = pages.match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// A part of the summary over a year, previewed as a screen previews a report (ReportPager):
// saved from the window it is the command's PDF, and the window goes on showing its pages.
TEST_F(PreviewPdfTest, SavedPdfOfAReportStillBeingLaidOutIsTheCommandsPdf)
{
    QTemporaryDir dir;
    const QString saved = dir.filePath("из окна.pdf"), printed = dir.filePath("командой.pdf");
    const QDate first = Clock::today().addYears(-1), last = Clock::today();
    const QString part = "TPrint1";
    Query query;
    query.setObjectName("Query1");
    Report report(part);
    SvodReport::buildLayout(report, &query, part);
    SvodReport::preparePart(&query, report, part, first, last);
    report.setTitle(SvodReport::periodTitle(first, last));

    QString countBefore, countAfter;
    QImage shownBefore, shownAfter;
    whenModal("ReportPreview", [&](QWidget *preview) {
        auto *count = find<QLabel>(preview, "pageCountLabel");
        auto *view = find<QLabel>(preview, "pageView");
        click(find<QToolButton>(preview, "nextPageButton"));
        countBefore = count->text();
        shownBefore = view->pixmap().toImage();
        whenModal("pdfFileDialog", [&](QWidget *d) {
            auto *files = qobject_cast<QFileDialog *>(d);
            ASSERT_NE(files, nullptr);
            files->selectFile(saved);
            QMetaObject::invokeMethod(files, "accept");
        });
        click(find<QPushButton>(preview, "pdfButton"));
        countAfter = count->text();
        // The page shown, laid out anew.
        click(find<QToolButton>(preview, "nextPageButton"));
        click(find<QToolButton>(preview, "priorPageButton"));
        shownAfter = view->pixmap().toImage();
        click(find<QPushButton>(preview, "closeButton"));
    });
    ReportPreview::preview(report, SvodReport::subtitle(part).simplified());
    expectAllShown();

    // Only the pages about the one shown were laid out, before the save and after it.
    EXPECT_TRUE(countBefore.endsWith('+')) << countBefore.toStdString();
    EXPECT_EQ(countAfter, countBefore);
    EXPECT_FALSE(shownBefore.isNull());
    EXPECT_TRUE(shownAfter == shownBefore);

    ASSERT_EQ(reportCommand({part, "--database", databasePath(), "--param",
                             "d1=" + first.toString(Qt::ISODate), "--param",
                             "d2=" + last.toString(Qt::ISODate), "--pdf", printed}),
              0);
    const int pages = pagesOf(printed);
    EXPECT_GT(pages, ReportPreview::LookAhead + 2);
    EXPECT_EQ(pagesOf(saved), pages);
    const QString text = run("pdftotext", {"-layout", "-enc", "UTF-8", printed, "-"});
    EXPECT_TRUE(text.contains(SvodReport::periodTitle(first, last)))
        << text.left(400).toStdString();
    EXPECT_EQ(run("pdftotext", {"-layout", "-enc", "UTF-8", saved, "-"}), text);
}
