#pragma once

#include "core/report/reportregistry.h"

#include <QDate>
#include <QString>

namespace kadrix {

class Query;
class Report;

// The stock at the end of a day as a printed list, for the accountant's month end: one row
// per goods code (StockAtDate::perCodeSql) with its name and the stock at the end of the day,
// and the total. Printed by class name "TfmOstDate" with the date as parameter d1; the screen
// of that name shows the unsummed rows instead.
class TfmOstDateLayout
{
public:
    static QString caption(); // "Остатки по складу на дату"
    static QString title(const QDate &date); // "Остатки по складу на конец дня " and the date

    // The layout over a query with StockAtDate::perCodeSql's text, named "Qost".
    static void buildLayout(Report &report, Query *qost);
    static ReportEntry reportEntry();
};

} // namespace kadrix
