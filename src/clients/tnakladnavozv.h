#pragma once

#include "clients/tnakladnavozvlayout.h"
#include "core/report/report.h"

#include <QWidget>

namespace kadrix {

class Query;

// The return waybill: the document a client gets for goods brought back. The goods return
// sets QNakl's parameter kod to the returned sale's operation number, opens QNakl, calls
// preview() (modal, returns when the preview window is closed) and closes QNakl.
//
// The object is a screen of the program (created once, never shown itself); the preview
// window it opens is captioned "Накладная возврата". The layout itself lives apart from the
// screen, in TNakladnaVozvLayout.
class TNakladnaVozv : public QWidget
{
    Q_OBJECT
public:
    explicit TNakladnaVozv(QWidget *parent = nullptr);
    ~TNakladnaVozv() override;

    static QString caption() { return TNakladnaVozvLayout::caption(); }
    static QString defaultTitle() { return TNakladnaVozvLayout::defaultTitle(); }
    static QStringList sql() { return TNakladnaVozvLayout::sql(); }

    Query *QNakl; // one integer parameter, kod

    Report &report() { return m_report; }
    // Runs the layout over QNakl (as the caller left it: a closed QNakl is opened and closed
    // for the run). Raises Error for a failing query.
    ReportDocument render();
    // Runs the layout and shows it in the preview window, modally. Errors are raised before
    // any window opens.
    void preview(QWidget *parent = nullptr);

    static void buildLayout(Report &report, Query *qnakl)
    {
        TNakladnaVozvLayout::buildLayout(report, qnakl);
    }
    static ReportEntry reportEntry() { return TNakladnaVozvLayout::reportEntry(); }

private:
    Report m_report;
};

} // namespace kadrix
