#pragma once

#include "cash/cashsums.h"
#include "core/report/report.h"
#include "core/report/reportregistry.h"

#include <QDate>
#include <QStringList>

namespace kadrix {

class Query;

// The printed day close of the cash desk: one A4 page a shop files each evening. Its title
// gives the day and, under the captions of the cash screen, the seven sums, the gross takings
// and the money that should be in the cash box; below them the day's cash expenses with their
// comments and users (QRasx, one detail row each, in the order the table holds them), their
// total, the date and time the page was printed and the journal's head (its last row's number
// and hash). Money is printed as money (1 234,50); its CSV cells are "0.00".
//
// Widget-free: the cash screen prints it from its button, the command line by the class name
// TfmShowKass with the parameter d1 (the day).
class TfmShowKassLayout
{
public:
    static QString caption();      // "Закрытие дня", the preview window's caption
    static QString defaultTitle(); // "ЗАКРЫТИЕ КАССОВОГО ДНЯ"
    static QStringList sql();      // QRasx: the expenses of the day :d

    // The layout over a query with QRasx's text (its parameter d already set to day), with
    // the sums of that day as computed for the cash screen.
    static void buildLayout(Report &report, Query *qrasx, const QDate &day, const CashSums &sums);
    // Runs the layout for the day with the sums given (those the screen shows) and closes its
    // query; a null title keeps the layout's own. Raises Error for a failing query.
    static ReportDocument render(const QDate &day, const CashSums &sums,
                                 const QString &title = QString());
    // As above, with the sums of the day computed on the open database.
    static ReportDocument render(const QDate &day);
    // For printing by class name (the command line).
    static ReportEntry reportEntry();
};

} // namespace kadrix
