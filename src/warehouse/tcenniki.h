#pragma once

#include "core/report/report.h"

#include <QWidget>

namespace kadrix {

class Query;

// The price tags of a waybill as a screen of the program (created once, never shown itself): its
// query QCennik and its layout (TCennikiLayout). The waybill documents screen calls preview()
// with the chosen number; the preview window is captioned "Ценники".
class TCenniki : public QWidget
{
    Q_OBJECT
public:
    explicit TCenniki(QWidget *parent = nullptr);
    ~TCenniki() override;

    Query *QCennik; // one text parameter, nn

    Report &report() { return m_report; }
    // Sets nn and the title "ЦЕННИКИ ПО НАКЛАДНОЙ № " and the number, opens QCennik, runs the
    // layout and closes QCennik again. Raises Error for a failing query.
    ReportDocument render(const QString &number);
    // As render(), then shows the pages in the preview window, modally; returns when it is
    // closed. Errors are raised before any window opens.
    void preview(const QString &number, QWidget *parent = nullptr);

private:
    Report m_report;
};

} // namespace kadrix
