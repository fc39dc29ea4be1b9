#pragma once

#include <QString>

namespace kadrix {

class Table;

// The three kinds of waybill the warehouse confirms from its staging table insklad.db.
enum class WaybillKind {
    Receipt,  // goods from a supplier: stock rises, header "P"
    Transfer, // goods to a branch point: stock falls, header "R"
    Inflow,   // goods from the accounting system's file: as a receipt, and unknown codes
              // become new goods cards
};

// The movement kind (hissklad.Koper) a new line of the waybill starts with: 1 or 2.
int WaybillKoper(WaybillKind kind);
// The header's Tip: "P" or "R".
QString WaybillTip(WaybillKind kind);

// The value of a line: quantity times price.
double LineSum(int kol, double cena);

// A goods card's quantity and value after one waybill line: a receipt or an inflow adds the
// line, a transfer takes it away. No lower bound: a transfer may leave a negative stock.
struct CardStock
{
    int kol = 0;
    double summa = 0;
};
CardStock ApplyLine(WaybillKind kind, CardStock card, int lineKol, double lineCena);

// Why the staging lines cannot be confirmed, or an empty text when they can: a waybill needs
// at least one line with a code or a quantity (blank lines do not count), and quantities and
// prices are never negative (a movement's quantity is always positive; its kind gives the
// direction).
QString WaybillLinesProblem(Table &staging);

// What a confirmation wrote.
struct WaybillResult
{
    int ko = 0;        // the waybill's operation number
    int movements = 0; // history rows appended
    int newCards = 0;  // goods cards created (inflow only)
    double total = 0;  // sum of all lines, matched or not
};

// Confirms the waybill whose lines are in the open staging table, in one transaction: takes
// one operation number, changes the goods card of every line in the stock table and appends
// one history row per line (in staging order; lines whose code has no card are skipped, or on
// an inflow get a new card), then adds the header (number, the total in words, kind,
// counterpart, today) to the headers table. The line being edited in the staging table must be
// posted before.
//
// On any failure it raises Error and the database is as it was: no operation number used, no
// card changed, no history row and no header; the table objects are re-read. The open stock,
// history and headers tables are the caller's (the warehouse screen's shared objects).
WaybillResult ConfirmWaybill(WaybillKind kind, Table &staging, Table &stock, Table &history,
                             Table &headers, const QString &number, const QString &counterpart);

} // namespace kadrix
