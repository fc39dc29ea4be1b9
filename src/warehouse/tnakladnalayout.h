#pragma once

#include "core/report/reportregistry.h"

#include <QString>
#include <QStringList>

namespace kadrix {

class Query;
class Report;

// The waybill document "Накладная" of a receipt or a transfer: every history line of every
// header of one number (nakladna.Nnak), with its goods name and unit from the goods card, the
// line totals and their sum, the total in words stored with the header, and the signatures.
// A line whose card has been removed is missing (the query joins the card); the words stay as
// stored. The counterpart ("Поставщик") and the date printed are those of the first line.
//
// Widget-free: the screen TNakladna and the command line both build it from here.
class TNakladnaLayout
{
public:
    static QString caption();     // "Накладная": the preview window's caption
    static QString titlePrefix(); // "НАКЛАДНАЯ № "
    static QString title(const QString &number); // the title for a waybill number
    static QStringList sql(); // QNakl's text, line by line; one text parameter, nn

    // The layout over a query with QNakl's text, named "QNakl" in its expressions. The title
    // is left to the caller.
    static void buildLayout(Report &report, Query *qnakl);
    // For printing by class name: parameter nn, the waybill number.
    static ReportEntry reportEntry();
};

} // namespace kadrix
