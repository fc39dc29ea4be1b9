#pragma once

#include <QString>
#include <QVector>

namespace kadrix {

class ReportBand;

// Code 128 barcodes, drawn by the layouts themselves as bars: no barcode font is needed, and
// any reader of the standard symbology reads them.
namespace Code128 {

// The symbol values of text: the start symbol, the data (digit pairs in code set C where a run
// of digits makes that shorter, else code set B), the check symbol; the stop symbol is not
// among them. Empty when text is empty or holds a character outside printable ASCII (32..126).
QVector<int> symbols(const QString &text);

// The bars and spaces of text from the first bar to the last, stop symbol included: widths in
// modules, a bar first and then bar and space by turns. Empty as symbols() is.
QVector<int> modules(const QString &text);

// The width of the barcode of text in modules, quiet zones not included.
int width(const QString &text);

// Adds the barcode of text to the band as filled bars in the box at (x, y) of the given width
// and height, mm, the quiet zones (10 modules each side) inside the box; the bars are as wide
// as the box allows, at most maxModule mm a module. Raises Error when text cannot be encoded.
void addToBand(ReportBand &band, const QString &text, double x, double y, double width,
               double height, double maxModule = 0.5);

} // namespace Code128

} // namespace kadrix
