#pragma once

#include "core/report/report.h"

#include <QString>

namespace kadrix {

class Query;
class Table;

// What both invoices (TAccountLayout, TfmAcc_proLayout) share: A4 portrait, Arial 10, the
// title band with the invoice number, the supplier block and the payer, the framed column
// header, the summary with "Всего" (sumExpression), "Прописью" and the signature lines.
// Returns the detail band, framed and ruled, for the invoice to fill. Column rules, mm from
// the left: 11, 95, 115, 138, 162.
ReportBand &buildInvoiceLayout(Report &report, Query *qacc, Table *bankrek,
                               const QString &sumExpression);
inline constexpr double InvoiceRules[] = {11, 95, 115, 138, 162};

} // namespace kadrix
