#pragma once

#include "core/outputfile.h"
#include "core/report/reporttable.h"

#include <QString>

#include <memory>

namespace kadrix {

// The detail lines as an Excel workbook (XLSX), for any office suite: one sheet per table
// (per part of a composite report, named by its subtitle; a single report's by the name
// given), the column titles in a bold first row that stays in view, the columns as wide as
// their texts. Cells are typed: numbers as numbers (money with two decimals), dates as dates
// (DD.MM.YYYY), times as times, the rest as text. A sheet holds at most Excel's 1 048 576 rows:
// a longer table goes on in a further sheet under the same titles.
//
// The workbook is written into the file as the rows come, on a thread of its own beside the
// one that reads them (a few thousand rows in memory at most), and put at its name by
// finish() through the output rules (OutputFile, xlsxRules()); until then, or when anything
// fails (Error), the target is as it was. A failure of the writing is raised by a later
// row(), endTable() or beginTable(), or by finish().
class XlsxWriter : public ReportTableSink
{
public:
    XlsxWriter(const QString &path, const QString &sheetName);
    ~XlsxWriter() override;

    void beginTable(const QString &subtitle, const QStringList &columns, bool headed) override;
    void row(const QStringList &cells, const QVector<ReportCellType> &types) override;
    void endTable() override;
    void finish() override;

    // An XLSX saved replaces an earlier one (a file starting as a ZIP archive does), never
    // another file; "-" is standard output.
    static OutputRules xlsxRules();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kadrix
