#pragma once

class QWidget;

namespace kadrix {

// Printing at the counter: the sales receipt (TChek) and the photo order ticket (TKvit) in the
// preview window, from which the operator prints. What they print is stored before they are
// shown, and a failure to show or print them (no such operation, no printer, a cancelled
// dialog) is told in the standard error box and goes no further: the sale or order stays as it
// was stored, and prints again from the workspace's grid menus.
namespace CounterPrint {

void previewChek(int ko, QWidget *parent);
void previewKvit(int ko, QWidget *parent);

// After a sale, its payment, or a photo order is stored: when the settings offer printing
// (Settings::offerPrinting), asks "Напечатать товарный чек?" / "Напечатать квитанцию?" and on
// Yes previews it.
void offerChek(int ko, QWidget *parent);
void offerKvit(int ko, QWidget *parent);

namespace Text {
inline const char *const OfferChek = "Напечатать товарный чек?";
inline const char *const OfferKvit = "Напечатать квитанцию?";
} // namespace Text

} // namespace CounterPrint

} // namespace kadrix
