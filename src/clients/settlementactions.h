#pragma once

namespace kadrix {

class TfmKlient;

// The workspace's settlement commands on its two lower grids: "Оплатить" on the photo orders
// (PFOplata), "Оплатить" (PPOplata) and "Возврат товара" (PPVozvrat) on the goods sales.
//
// Each asks "Вы уверены?", refuses what cannot be done with its warning (a paid order or sale,
// an unpaid sale to return, a sale returned already, a return whose goods card is gone, no
// current row), and otherwise runs its operation (settlement.h) on the grid's current row; after
// the commit the list acted on is read again, keeping the cursor on the row acted on while the
// list's filter still holds it, so the grid shows only the rows that remain. A return then
// says "Товар возвращён!!!" and previews its return waybill (TNakladnaVozv) when that screen
// exists.
void installSettlementActions(TfmKlient &workspace);

} // namespace kadrix
