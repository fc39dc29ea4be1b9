#pragma once

#include "core/report/report.h"

#include <QWidget>

namespace kadrix {

class Query;

// The waybill document as a screen of the program (created once, never shown itself): its
// query QNakl and its layout (TNakladnaLayout). The waybill documents screen calls preview()
// with the chosen number; the preview window is captioned "Накладная".
class TNakladna : public QWidget
{
    Q_OBJECT
public:
    explicit TNakladna(QWidget *parent = nullptr);
    ~TNakladna() override;

    Query *QNakl; // one text parameter, nn

    Report &report() { return m_report; }
    // Sets nn and the title "НАКЛАДНАЯ № " and the number, opens QNakl, runs the layout and
    // closes QNakl again. Raises Error for a failing query.
    ReportDocument render(const QString &number);
    // As render(), then shows the pages in the preview window, modally; returns when it is
    // closed. Errors are raised before any window opens.
    void preview(const QString &number, QWidget *parent = nullptr);

private:
    Report m_report;
};

} // namespace kadrix
