#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace kadrix {

// The rules of the client workspace that need no widgets: the filter list of the lower grids,
// the filter each choice gives the sale and photo-order tables, and the row colours by state.

// Captions of the filter list CBFilter, in item order ("Все" is item 0).
const QStringList &klientFilterItems();

// What the filter procedure does to one table: whether it touches it at all, the expression it
// sets (none: the expression stays as it is) and whether filtering is then on.
struct TableFilterChange
{
    bool touched = false;
    std::optional<QString> expression;
    bool filtered = false;
};

struct KlientFilterPlan
{
    TableFilterChange sales;  // prosklad.DB
    TableFilterChange photos; // hisfoto.DB
};

// The client clause: " and kodkl=" and the code when the client filter is ticked, else empty.
QString klientClause(bool clientTicked, int kodkl);

// The change for the chosen item (0..9, -1 when none is chosen) with the client filter ticked
// or not. With no item chosen nothing is touched; the caller has already chosen "Все" when the
// client filter is ticked. "Возврат" (6) leaves the photo-order table as it was.
KlientFilterPlan klientFilterPlan(int item, bool clientTicked, int kodkl);

// Row backgrounds of the photo-order grid and of the goods-sale grid.
QColor photoRowColor(bool oplata, double cena);
QColor saleRowColor(bool oplata, bool back);

} // namespace kadrix
