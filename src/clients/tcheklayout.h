#pragma once

#include "core/report/report.h"
#include "core/report/reportregistry.h"

#include <QString>
#include <QStringList>

namespace kadrix {

class Query;

// The sales receipt "Товарный чек": every line of the receipt a sale belongs to (the sales
// tied by prosklad's hidden Chek; a sale stored alone is a receipt of its own), with the shop's
// details (bankrek.db), the date and time, the receipt's number, each item's quantity, price,
// discount and sum, the prepayment used, the total in figures and in words, and the operator who
// recorded it. Printed on the paper of the settings (Settings::receiptPaper): an 80 mm roll or
// A5. `kadrix report TChek --param ko=N` prints it for any of the receipt's sales.
class TChekLayout
{
public:
    static QString caption(); // "Товарный чек"
    static QStringList sql(); // QChek's text: the receipt's lines; one integer parameter, ko

    // Builds the receipt of the sale ko over a query with QChek's text (its parameter set
    // here), reading the receipt's head, totals and the shop's details now. Raises Error when
    // no sale has that number.
    static void buildLayout(Report &report, Query *qchek, int ko);
    // The receipt of the sale ko, run whole. Raises Error as buildLayout does.
    static ReportDocument render(int ko);
    static ReportEntry reportEntry();
};

} // namespace kadrix
