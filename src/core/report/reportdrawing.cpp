#include "reportdrawing.h"

#include <QDebug>
#include <QPainter>

#include <exception>

namespace kadrix {

void paintDrawing(QPainter &painter, const ReportDrawing &drawing, const QRectF &box)
{
    if (!drawing)
        return;
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    try {
        drawing(painter, box);
    } catch (const std::exception &e) {
        qWarning() << "A drawing of a report page failed:" << e.what();
    }
    painter.restore();
}

} // namespace kadrix
