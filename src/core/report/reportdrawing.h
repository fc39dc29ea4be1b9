#pragma once

#include <QRectF>

#include <functional>

class QPainter;

namespace kadrix {

// A picture on a report's page that is drawn when the page is painted rather than kept as
// pixels: a chart stays sharp at every zoom of the preview and prints as lines and text in
// the PDF. The function gets the painter and the picture's box in the painter's units; it may
// change the painter's state, which is restored afterwards, and must draw inside the box. It
// is called once per painting of the page, so it keeps what it draws (not a dataset).
using ReportDrawing = std::function<void(QPainter &painter, const QRectF &box)>;

// Paints a drawing into its box: the painter's state is saved around it and what is drawn is
// clipped to the box. An exception of the drawing is logged and the box left blank: a page
// paints whole.
void paintDrawing(QPainter &painter, const ReportDrawing &drawing, const QRectF &box);

} // namespace kadrix
