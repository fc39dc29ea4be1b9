#pragma once

namespace kadrix {

class TfmKlient;

// The workspace's invoice commands, on the order or sale current in the tab shown ("Фото" or
// "Товары"): "Сформировать счёт" (NAccMake) makes its invoice (invoice.h) or shows the one it
// has; "Печать счёта" (NAccPrint, the button Button6 and the grid items PFPrint, PPPrint)
// previews the invoice, TAccount for a photo order and TfmAcc_pro for a sale; "Оплатить счёт"
// (NAccPay) pays it as the grid's "Оплатить" does. Printing and paying need the invoice made.
void installInvoiceActions(TfmKlient &workspace);

} // namespace kadrix
