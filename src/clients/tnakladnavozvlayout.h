#pragma once

#include "core/report/report.h"
#include "core/report/reportregistry.h"

#include <QString>
#include <QStringList>

namespace kadrix {

class Query;

// The return waybill's printed layout, apart from any screen: its query, its bands over a
// Report and its entry for printing by class name (`kadrix report TNakladnaVozv`). The
// TNakladnaVozv screen object shows it in the preview window.
class TNakladnaVozvLayout
{
public:
    static QString caption();      // "Накладная возврата"
    static QString defaultTitle(); // "НАКЛАДНА НА ПОВЕРНЕННЯ ТОВАРУ № "
    static QStringList sql();      // QNakl's text, line by line; one integer parameter, kod

    // The layout over a query with QNakl's text, named "QNakl" in its expressions.
    static void buildLayout(Report &report, Query *qnakl);
    static ReportEntry reportEntry();
};

} // namespace kadrix
