#include "core/report/reportxlsx.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

// The workbook is written on a thread of its own while the rows are read: a cell the
// library refuses (longer than a sheet's cell holds) must still stop the run with the
// library's reason, whether it comes in the first rows or after thousands, and leave the
// target as it was, with nothing of the failed workbook beside it.
TEST(XlsxWriterTest, ACellTheSheetCannotHoldFailsTheRunAndLeavesTheTargetAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("отчёт.xlsx");
    const QStringList columns{"Клиент", "Сумма"};
    const QVector<ReportCellType> types{ReportCellType::Text, ReportCellType::Money};
    {
        XlsxWriter earlier(target, "Отчёт");
        earlier.beginTable("Отчёт", columns, false);
        earlier.row({"Иванов", "10.50"}, types);
        earlier.endTable();
        earlier.finish();
    }
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    const QString tooLong(40000, QChar(u'я'));
    for (const int goodRows : {0, 5000}) {
        SCOPED_TRACE(goodRows);
        QString message;
        try {
            XlsxWriter writer(target, "Отчёт");
            writer.beginTable("Отчёт", columns, false);
            for (int r = 0; r < goodRows; ++r)
                writer.row({QString("Клиент %1").arg(r), QString::number(r % 997) + ".25"}, types);
            writer.row({tooLong, "1.00"}, types);
            for (int r = 0; r < 3000; ++r)
                writer.row({"После", "2.00"}, types);
            writer.endTable();
            writer.finish();
        } catch (const Error &e) {
            message = e.message();
        }
        EXPECT_TRUE(message.startsWith("Не удаётся записать XLSX")) << message.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"отчёт.xlsx"});
    }
}

} // namespace
