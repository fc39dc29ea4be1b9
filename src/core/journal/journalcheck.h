#pragma once

#include <QStringList>

namespace kadrix {

// The shop's tables against its journal, over the open database: what the chain alone
// cannot show (a sale deleted with its journal row left, an amount changed, a user made an
// administrator by a tool). One finding for
// - a journal that is not there at all (journal.db dropped);
// - a sale (prosklad.DB, by operation number) without its journal row, or whose amount is
//   not the journal's; a sale journaled that is no longer there;
// - a photo order (hisfoto.DB) without its journal row, or whose price is not the one its
//   last order or print row journaled; an order journaled that is no longer there;
// - a paid photo order without its payment (or paid print) row; a payment journaled for an
//   order or sale that is not paid;
// - a returned sale without its return row; a return journaled for a sale not returned;
// - a day whose cash expenses (rasxkass.DB) are not as many as the journal added less those
//   it removed, or an expense whose amount the journal never recorded for that day;
// - a user whose type is not the one the journal last recorded for them (a change in the
//   users editor, a sign-in), or an administrator the journal never saw (the first
//   administrator, made with the database, excepted).
// Raises Error when a query fails.
QStringList CheckShopAgainstJournal();

} // namespace kadrix
