#pragma once

#include <QString>
#include <QVariant>

namespace kadrix {

class DBGrid;
class Field;
class Table;

// How the reference-book editor shows and takes the values people do not think of as codes:
// a discount (bonus.Procent, stored as the fraction the prices multiply by) as a percentage,
// and a client type's tariff and discount (typekl.Kodtarif, Kbonus) by their names, the code
// being what is stored.

// The fraction as a percentage: 0.05 gives "5", 0.125 "12,5" (the locale's separator); empty
// for an empty value.
QString DiscountPercentText(const QVariant &fraction);

// What the operator typed as a percentage, as the fraction stored: "5" gives 0.05, an empty
// text an empty value. Raises Error with the field's own message for a text that is not a
// number, and with one that says so for a percentage below 0 or above 100.
QVariant DiscountFraction(const QString &percent, const Field &field);

// Gives the grid's columns of the table open in it their book's forms: the discount book's
// Procent as a percentage, the client-type book's Kodtarif and Kbonus as a drop-down of names.
// Other tables keep their columns as they are. Called each time the table opens (the grid
// makes its columns then).
void DressBookColumns(DBGrid &grid, Table &table);

} // namespace kadrix
