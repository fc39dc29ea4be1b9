#pragma once

#include <QString>
#include <QVariant>

namespace kadrix {

class Dataset;

// What keeps the reference books whole: the tariffs (ttfoto), discounts (bonus), client types
// (typekl) and branches (filials) are named by code from orders, sales, movements, client
// types, clients and users, so a row other rows use is never deleted or recoded, every row has
// its own code, and a client type names a tariff and a discount that exist.
//
// Each check reads the database and raises Error with a message for the operator that says
// what stands in the way; it changes nothing. Tables other than the four pass every check.
namespace ReferenceRules {

// Before the current row of the dataset (a table object on one of the books, named by its SQL
// name) is deleted.
void checkDelete(const QString &table, const Dataset &row);

// Before the current row is posted. originalCode is the code the row had when its edit began
// (invalid for a new row).
void checkPost(const QString &table, const Dataset &row, const QVariant &originalCode);

// The code field of a book ("Kodtarif", ...); empty for other tables.
QString codeField(const QString &table);

// Orders and sales of a client, the reason a client with any is kept.
struct ClientUse
{
    int orders = 0;
    int sales = 0;
    bool any() const { return orders > 0 || sales > 0; }
};
ClientUse clientUse(int kodkl);
// "Клиента удалить нельзя: ..." naming both counts.
QString clientDeleteRefusal(const ClientUse &use);

} // namespace ReferenceRules

} // namespace kadrix
