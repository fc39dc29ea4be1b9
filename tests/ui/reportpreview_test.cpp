#include "ui/reportpreview.h"

#include "core/engine/dataset.h"
#include "core/report/report.h"
#include "core/store/database.h"
#include "support/tempdatabase.h"
#include "core/settings.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

// A document of three pages, each saying which it is; built without a database.
ReportDocument threePages()
{
    ReportDocument doc;
    for (int p = 1; p <= 3; ++p) {
        ReportPage page;
        ReportItem text;
        text.rect = QRectF(20, 20, 0, 6);
        text.text = QString("Страница номер %1").arg(p);
        page.items.append(text);
        ReportItem frame;
        frame.kind = ReportItem::Kind::Rectangle;
        frame.rect = QRectF(10, 10, 190, 277);
        page.items.append(frame);
        doc.pages.append(page);
    }
    return doc;
}

template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Answers the next modal dialog of type T with fn, once it is up.
template <typename T> void answerModal(std::function<void(T *)> fn, bool *answered, int tries = 500)
{
    QTimer::singleShot(tries == 500 ? 0 : 10, [fn, answered, tries] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog) {
            // Not up yet: the dialog may still be on its way to exec().
            if (tries > 0)
                answerModal<T>(fn, answered, tries - 1);
            return;
        }
        *answered = true;
        fn(dialog);
    });
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ReportPreviewTest, PagesAreNavigated)
{
    ReportPreview preview(threePages(), "Отчёт");
    preview.show();
    auto *count = child<QLabel>(preview, "pageCountLabel");
    auto *spin = child<QSpinBox>(preview, "pageSpin");
    auto *next = child<QToolButton>(preview, "nextPageButton");
    auto *prior = child<QToolButton>(preview, "priorPageButton");
    auto *last = child<QToolButton>(preview, "lastPageButton");
    auto *first = child<QToolButton>(preview, "firstPageButton");
    ASSERT_TRUE(count && spin && next && prior && last && first);

    EXPECT_EQ(count->text(), "из 3");
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_FALSE(prior->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(spin->value(), 2);
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(preview.currentPage(), 3);
    EXPECT_FALSE(next->isEnabled());
    QTest::keyClick(&preview, Qt::Key_PageUp);
    EXPECT_EQ(preview.currentPage(), 2);
    spin->setValue(1);
    EXPECT_EQ(preview.currentPage(), 1);
    preview.setCurrentPage(99);
    EXPECT_EQ(preview.currentPage(), 3);
}

TEST(ReportPreviewTest, ZoomScalesThePage)
{
    ReportPreview preview(threePages(), "Отчёт");
    preview.show();
    auto *view = child<QLabel>(preview, "pageView");
    auto *zoom = child<QComboBox>(preview, "zoomBox");
    ASSERT_TRUE(view && zoom);
    const int at100 = view->pixmap().width();
    zoom->setCurrentIndex(zoom->findData(2.0));
    emit zoom->activated(zoom->currentIndex());
    EXPECT_NEAR(view->pixmap().width(), 2 * at100, 2);
    EXPECT_NEAR(view->pixmap().height() / double(view->pixmap().width()), 297.0 / 210.0, 0.01);
}

TEST(ReportPreviewTest, SavesAsPdfThroughTheFileDialog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("отчёт.pdf");
    ReportPreview preview(threePages(), "Отчёт");
    preview.show();
    bool answered = false;
    answerModal<QFileDialog>(
        [&](QFileDialog *d) {
            EXPECT_EQ(d->objectName(), "pdfFileDialog");
            d->selectFile(path);
            QMetaObject::invokeMethod(d, "accept");
        },
        &answered);
    QTest::mouseClick(child<QPushButton>(preview, "pdfButton"), Qt::LeftButton);
    EXPECT_TRUE(answered);
    ASSERT_TRUE(QFileInfo::exists(path));
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains("Страница номер 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("Страница номер 3"));
}

TEST(ReportPreviewTest, SavesTheDetailLinesAsCsvThroughTheFileDialog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("отчёт.csv");
    ReportDocument doc = threePages();
    doc.tables.append({"Часть", {"Название", "Сумма"}, {{"Плёнка, 36 кадров", "12.50"}}});
    ReportPreview preview(doc, "Отчёт");
    preview.show();
    bool answered = false;
    answerModal<QFileDialog>(
        [&](QFileDialog *d) {
            EXPECT_EQ(d->objectName(), "csvFileDialog");
            d->selectFile(path);
            QMetaObject::invokeMethod(d, "accept");
        },
        &answered);
    QTest::mouseClick(child<QPushButton>(preview, "csvButton"), Qt::LeftButton);
    EXPECT_TRUE(answered);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray("\xEF\xBB\xBF") +
                  QString("Название,Сумма\r\n\"Плёнка, 36 кадров\",12.50\r\n").toUtf8());
    file.close();

    // By the separator of the settings, and as a workbook beside it ("Сохранить Excel...").
    Settings::setCsvSeparator(';');
    const QString book = dir.filePath("отчёт.xlsx"), semicolons = dir.filePath("для Excel.csv");
    for (const auto &[button, target] :
         {std::pair{"csvButton", semicolons}, {"xlsxButton", book}}) {
        answered = false;
        answerModal<QFileDialog>(
            [&](QFileDialog *d) {
                EXPECT_EQ(d->objectName(), QString(button).replace("Button", "FileDialog"));
                d->selectFile(target);
                QMetaObject::invokeMethod(d, "accept");
            },
            &answered);
        QTest::mouseClick(child<QPushButton>(preview, button), Qt::LeftButton);
        EXPECT_TRUE(answered) << button;
    }
    Settings::resetOverrides();
    QFile other(semicolons);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(),
              QByteArray("\xEF\xBB\xBF") +
                  QString("Название;Сумма\r\nПлёнка, 36 кадров;12.50\r\n").toUtf8());
    QFile workbook(book);
    ASSERT_TRUE(workbook.open(QIODevice::ReadOnly));
    EXPECT_TRUE(workbook.readAll().startsWith("PK\x03\x04"));
    EXPECT_EQ(child<QPushButton>(preview, "xlsxButton")->text(), "Сохранить Excel...");
}

// Printing goes through the printer dialog; here the printer it sets up prints to a file.
TEST(ReportPreviewTest, PrintsThroughThePrinterDialog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("printed.pdf");
    ReportPreview preview(threePages(), "Отчёт");
    preview.show();
    bool answered = false;
    answerModal<QPrintDialog>(
        [&](QPrintDialog *d) {
            EXPECT_EQ(d->objectName(), "printDialog");
            d->printer()->setOutputFormat(QPrinter::PdfFormat);
            d->printer()->setOutputFileName(path);
            d->done(QDialog::Accepted);
        },
        &answered);
    QTest::mouseClick(child<QPushButton>(preview, "printButton"), Qt::LeftButton);
    EXPECT_TRUE(answered);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(pdfText(path).contains("Страница номер 2"));
}

TEST(ReportPreviewTest, CloseButtonEndsTheModalPreview)
{
    bool answered = false;
    answerModal<ReportPreview>(
        [&](ReportPreview *p) {
            EXPECT_EQ(p->windowTitle(), "Отчёт");
            QTest::mouseClick(p->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
        },
        &answered);
    ReportPreview::preview(threePages(), "Отчёт");
    EXPECT_TRUE(answered);
}

// A report's preview lays out the pages it shows and a few ahead: the count says more are to
// come until the operator goes to the last page, which lays out the rest.
class ReportPreviewPagesTest : public test::TempDatabase
{
};

TEST_F(ReportPreviewPagesTest, PagesAreLaidOutAsTheyAreShown)
{
    for (int i = 1; i <= 1000; ++i)
        Database::exec("INSERT INTO filials (Kfil, Nfil) VALUES (?, ?)",
                       {i + 100, QString("Пункт %1").arg(i)});
    Query query("select kfil, nfil from filials order by kfil");
    Report report("Points");
    report.setDataset(&query, "Q");
    report.addBand(BandKind::Detail, 10).addField("Q.nfil", 10, 1, 80);
    ReportPreview preview(std::make_unique<ReportPager>(report), "Пункты");
    preview.show();
    auto *count = child<QLabel>(preview, "pageCountLabel");
    auto *next = child<QToolButton>(preview, "nextPageButton");
    auto *last = child<QToolButton>(preview, "lastPageButton");
    ASSERT_TRUE(count && next && last);
    const int ahead = ReportPreview::LookAhead;
    EXPECT_EQ(count->text(), QString("из %1+").arg(ahead + 2));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(preview.currentPage(), 2);
    EXPECT_EQ(count->text(), QString("из %1+").arg(ahead + 3));
    QTest::mouseClick(last, Qt::LeftButton);
    const int rows = Database::scalar("SELECT COUNT(*) FROM filials").toInt(); // and branch 1
    const int pages = (rows + 26) / 27; // 27 lines of 10 mm to a page
    EXPECT_EQ(preview.currentPage(), pages);
    EXPECT_EQ(count->text(), QString("из %1").arg(pages));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(preview.document().rows, rows);
}
