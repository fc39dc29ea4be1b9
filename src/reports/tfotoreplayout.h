#pragma once

#include "core/report/report.h"
#include "core/report/reportregistry.h"

#include <QDate>
#include <QStringList>

namespace kadrix {

class Query;

// The photo output report Tfotorep, without any window: for a period, the prints of each
// format and the films of all photo orders taken in it (Query1, by the order's date), the
// spoilt prints of the defect records (Query2, by their date) and the two together, on one
// portrait page. Sums over no rows print 0.
class TfotorepLayout
{
public:
    static QString caption(); // "Отчёт по отпечатанным фото"
    static QStringList sql1();
    static QStringList sql2();
    // "01.03.2026 по 02.03.2026": the text after "… за период с".
    static QString periodTitle(const QDate &first, const QDate &last);

    // The layout over Query1 (main) and Query2.
    static void buildLayout(Report &report, Query *query1, Query *query2);
    // Query1's d2 and d3, Query2's d1 and d4.
    static void setPeriod(Query *query1, Query *query2, const QDate &first, const QDate &last);
    // Sets the period and title, opens both queries, renders, closes them (also on failure).
    static ReportDocument render(Report &report, Query *query1, Query *query2, const QDate &first,
                                 const QDate &last, const QString &title = {});
    // For printing by name: parameters d1 (first date) and d2 (last date).
    static ReportEntry reportEntry();
};

} // namespace kadrix
