#pragma once

#include "core/report/reportdocument.h"
#include "core/report/reportregistry.h"
#include "reports/obzor.h"

#include <QDate>

namespace kadrix {

// "Обзор", the owner's overview of a period (layout TObzor), on landscape A4 pages:
//   1. the takings of each day (month) as stacked bars of cash, cashless and prepayments,
//      and the prints of each day (month) under them;
//   2. the ten goods that sold most by value, what is still unpaid (orders and sales, how
//      many and how much) and the period against the same period a year before;
//   3. the figures of the bars as a table, with the period's total.
// The charts are Qt Charts drawn into the pages when they are painted (reportdrawing.h), so
// the preview, the printer and the PDF get them as lines and text; drawing them needs a
// QApplication (any platform, "offscreen" too). The document's tables (CSV) are the days,
// the ten goods, the unpaid items and the comparison. Its figures are those of Obzor.
namespace TObzorLayout {

// The document of the period's figures and of the same period a year before.
ReportDocument build(const ObzorFigures &figures, const ObzorFigures &yearBefore);
// Reads both periods' figures and builds the document. Raises Error with the engine's message.
ReportDocument render(const QDate &first, const QDate &last);
// For printing by name: parameters d1 and d2, the period. A title given replaces the heading.
ReportEntry reportEntry();

} // namespace TObzorLayout

} // namespace kadrix
