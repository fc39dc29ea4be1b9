#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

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

// One line of a waybill as the staging table holds it.
struct WaybillLine
{
    QString kart;   // goods code; a line without one matches no card
    QVariant tovar; // the goods' name (a new card's Art on an inflow)
    QVariant koper; // movement kind written to the history
    QVariant edizm; // unit (a new card's Edizm)
    int kol = 0;
    double cena = 0;
    QVariant data;
    QVariant time;
    QVariant userid;
    QVariant kfil;
};

// A waybill to confirm: its kind, number, counterpart (supplier or branch) and lines.
struct Waybill
{
    WaybillKind kind = WaybillKind::Receipt;
    QString number;
    QString counterpart;
    QVector<WaybillLine> lines;
    // The session whose staging lines these are: an inflow's lines of that session are removed
    // from insklad in the confirmation's transaction, so that the delivery cannot be booked
    // twice (0: none removed).
    int session = 0;
};

// The lines of the open staging table, in its order (the line being edited must be posted).
QVector<WaybillLine> WaybillLines(Table &staging);

// Why the lines cannot be confirmed, or an empty text when they can: a waybill needs at least
// one line with a code or a quantity (blank lines do not count), and quantities and prices are
// never negative (a movement's quantity is always positive; its kind gives the direction).
QString WaybillLinesProblem(const QVector<WaybillLine> &lines);
QString WaybillLinesProblem(Table &staging);

// What a confirmation wrote.
struct WaybillResult
{
    int ko = 0;        // the waybill's operation number
    int movements = 0; // history rows appended
    int newCards = 0;  // goods cards created (inflow only)
    double total = 0;  // sum of all lines, matched or not
};

// Confirms a waybill in one transaction: changes the goods card of every line by atomic
// statements (Kol = Kol + ?, Summa = Summa + ?), in the order of the codes (lines whose code
// has no card are skipped, or on an inflow get a new card), then takes one operation number,
// appends one history row per line in line order, and adds the header (number, the total in
// words, kind, counterpart, today) to nakladna; an inflow then removes its session's staging
// lines.
//
// On any failure it raises Error and the database is as it was: no operation number used, no
// card changed, no history row and no header. The screens refresh their shared tables after.
WaybillResult ConfirmWaybill(const Waybill &waybill);

} // namespace kadrix
