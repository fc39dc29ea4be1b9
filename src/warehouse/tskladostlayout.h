#pragma once

#include "core/report/reportregistry.h"

#include <QString>
#include <QStringList>

namespace kadrix {

class Query;
class Report;

// The stock list "Остатки по складу": every goods card in goods-name order with its
// quantity, selling price and value, and the totals of quantity and value (negative stock
// included). Printed even when there are no cards. The main window runs it from its menu.
//
// Widget-free, for the main window and the command line alike.
class TSkladOstLayout
{
public:
    static QString caption(); // "Остатки по складу": the preview window's caption
    static QStringList sql(); // Query1's text, line by line; no parameters

    // The layout over a query with Query1's text, named "Query1" in its expressions.
    static void buildLayout(Report &report, Query *query1);
    static ReportEntry reportEntry();
};

} // namespace kadrix
