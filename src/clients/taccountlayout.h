#pragma once

#include "core/report/report.h"
#include "core/report/reportregistry.h"

#include <QString>
#include <QStringList>

namespace kadrix {

class Query;
class Table;

// The photo order's invoice layout, apart from any screen (see TAccount): its query, its
// bands over a Report (the shared invoice layout with one line per order) and its entry for
// printing by class name.
class TAccountLayout
{
public:
    static QString caption();      // "Счет за фото"
    static QString defaultTitle(); // "СЧЕТ №"
    static QStringList sql();      // QAcc's text, line by line; one integer parameter, oper

    static void buildLayout(Report &report, Query *qacc, Table *bankrek);
    static ReportEntry reportEntry();
};

} // namespace kadrix
