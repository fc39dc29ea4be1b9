#pragma once

#include "core/report/report.h"
#include "core/report/reportregistry.h"

#include <QString>
#include <QStringList>

namespace kadrix {

class Query;
class Table;

// The goods sale's invoice layout, apart from any screen (see TfmAcc_pro): its query, its
// bands over a Report (the shared invoice layout with one line per sale: number, goods, unit,
// quantity, price, amount) and its entry for printing by class name.
class TfmAcc_proLayout
{
public:
    static QString caption();      // "Счет за товар"
    static QString defaultTitle(); // "СЧЕТ №"
    static QStringList sql();      // QAcc's text, line by line; one integer parameter, kk

    static void buildLayout(Report &report, Query *qacc, Table *bankrek);
    static ReportEntry reportEntry();
};

} // namespace kadrix
