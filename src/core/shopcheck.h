#pragma once

#include <QString>
#include <QStringList>

namespace kadrix {

// The shop's own rules over the open database, each broken rule one finding naming its rows:
// - a sale (prosklad.DB) without its Koper 3 movement of the same operation number;
// - a returned sale without its Koper 5 movement or without its return waybill (naklvozv.DB);
// - an operation number held by two operations (photo orders, sales, waybill headers);
// - a goods card whose stock value Summa is not Kol × Cena_pro (to the kopeck);
// - photo orders or sales of a client code that has no client;
// - a journal row changed or removed (Journal::verify);
// - an operation or user change the journal does not tell as it is (CheckShopAgainstJournal).
// All of it is read in one ReadSnapshot, so writers working meanwhile never make a finding.
// Returns no findings when every rule holds. Raises Error when a query fails.
QStringList CheckShopRules();

} // namespace kadrix
