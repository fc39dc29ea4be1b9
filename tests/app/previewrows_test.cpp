#include "app/reportcommand.h"
#include "app/reportlayouts.h"
#include "core/demodata.h"
#include "core/report/reportregistry.h"
#include "ui/datepicker.h"
#include "ui/reportpreview.h"

#include "support/harness.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace kadrix;
using namespace kadrix::test;

namespace {

// A year of a small demo shop, signed in as the administrator.
class PreviewRowsTest : public ScreenTest
{
protected:
    void seed() override { fillDemo({300, 3000, 3000, 2000}); }

    int command(const QStringList &args)
    {
        std::ostringstream e, o;
        std::streambuf *oldErr = std::cerr.rdbuf(e.rdbuf());
        std::streambuf *oldOut = std::cout.rdbuf(o.rdbuf());
        const int code = reportCommand(args);
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        EXPECT_EQ(code, 0) << e.str();
        return code;
    }
};

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The parts of a workbook (name and content), but for the moment it was made
// (docProps/core.xml), read by Python's own ZIP reader.
QByteArray workbookParts(const QString &path)
{
    QProcess p;
    p.start("python3",
            {"-c",
             "import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "for n in sorted(z.namelist()):\n"
             "    if n != 'docProps/core.xml':\n"
             "        sys.stdout.buffer.write(n.encode() + b'\\n' + z.read(n) + b'\\n')\n",
             path});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

} // namespace

// The preview's "Сохранить CSV..." and "Сохранить Excel..." of a year's photo summary (from
// its screen) and of the stock list (from the main menu) write what
// `kadrix report NAME --csv/--xlsx` writes for the same report and dates: the same bytes of
// CSV, the same sheets of the workbook, written from the rows of a run of their own.
TEST_F(PreviewRowsTest, ThePreviewSavesWhatTheCommandLineWritesForTheSameReport)
{
    registerReportLayouts(); // the main window offers the layouts registered
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const QDate first(2025, 3, 15), last(2026, 3, 14);
    // Saves the CSV and the workbook from the preview about to open, under base.
    QString base;
    bool saved = false;
    const auto save = [&](QWidget *preview) {
        for (const QString &kind : {QString("csv"), QString("xlsx")}) {
            whenModal(kind + "FileDialog", [&, kind](QWidget *w) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                ASSERT_NE(dialog, nullptr);
                // Typed as a person would: a name selected in the folder being read may be
                // replaced by the one offered once the folder is read.
                auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                name->setText(base + "-preview." + kind);
                QMetaObject::invokeMethod(dialog, "accept");
            });
            click(find<QPushButton>(preview, kind + "Button"));
        }
        saved = true;
        preview->close();
    };
    const auto whenPreview = [&] { whenModal("ReportPreview", save); };
    const struct
    {
        const char *layout;
        QStringList params;
        std::function<void()> open; // opens the preview
    } cases[] = {
        {"QRCompositeReport2",
         {"--param", "d1=2025-03-15", "--param", "d2=2026-03-14"},
         [&] {
             whenModal("TfmSvodRep", [&](QWidget *screen) {
                 click(find<QRadioButton>(screen, "RG1_1"));
                 find<DatePicker>(screen, "DateTimePicker1")->setDate(first);
                 find<DatePicker>(screen, "DateTimePicker2")->setDate(last);
                 whenPreview();
                 click(find<QPushButton>(screen, "Button2"));
                 screen->close();
             });
             click(find<QAction>(findScreen("TTopForm"), "N23"));
         }},
        {"TSkladOst",
         {},
         [&] {
             whenPreview();
             click(find<QAction>(findScreen("TTopForm"), "N18"));
         }},
        // A preview that holds no line of its own (as one that laid out no page yet) saves
        // the same: the lines come from the rows.
        {"TSkladOst",
         {},
         [&] {
             ReportPreview preview(ReportDocument(), *ReportRegistry::find("TSkladOst"), {});
             preview.show();
             save(&preview);
         }},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        base = QString("%1/%2-%3").arg(folder(), c.layout).arg(++index);
        ASSERT_EQ(
            command(QStringList{c.layout, "--database", databasePath()} + c.params +
                    QStringList{"--csv", base + "-command.csv", "--xlsx", base + "-command.xlsx"}),
            0);
        saved = false;
        c.open();
        expectAllShown();
        ASSERT_TRUE(saved);

        const QByteArray csv = bytesOf(base + "-command.csv");
        EXPECT_GT(csv.count('\n'), 40);
        EXPECT_EQ(bytesOf(base + "-preview.csv"), csv);
        const QByteArray book = workbookParts(base + "-command.xlsx");
        EXPECT_TRUE(book.contains("xl/worksheets/sheet1.xml"));
        EXPECT_EQ(workbookParts(base + "-preview.xlsx"), book);
    }
}
