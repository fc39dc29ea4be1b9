#pragma once

#include "clients/tfmacc_prolayout.h"
#include "core/report/report.h"

#include <QWidget>

namespace kadrix {

class Query;
class Table;

// The invoice for a goods sale ("СЧЕТ №"), over the sale's unpaid prosklad row, its goods
// card, its client and its account.db row; the layout is the one TAccount shares
// (buildInvoiceLayout), with one line per sale: number, goods, unit, quantity, price, amount.
// The workspace's "Печать счёта" previews it (invoiceactions.h); the command line
// prints it by name.
//
// Use: set QAcc's parameter kk to the sale's operation number, open QAcc, preview() or
// render(), close QAcc. The layout itself lives apart from the screen, in TfmAcc_proLayout.
class TfmAcc_pro : public QWidget
{
    Q_OBJECT
public:
    explicit TfmAcc_pro(QWidget *parent = nullptr);
    ~TfmAcc_pro() override;

    static QString caption() { return TfmAcc_proLayout::caption(); }
    static QString defaultTitle() { return TfmAcc_proLayout::defaultTitle(); }
    static QStringList sql() { return TfmAcc_proLayout::sql(); }

    Query *QAcc;     // one integer parameter, kk
    Table *TBankrek; // the supplier's details

    Report &report() { return m_report; }
    ReportDocument render();
    void preview(QWidget *parent = nullptr);

    static void buildLayout(Report &report, Query *qacc, Table *bankrek)
    {
        TfmAcc_proLayout::buildLayout(report, qacc, bankrek);
    }
    static ReportEntry reportEntry() { return TfmAcc_proLayout::reportEntry(); }

private:
    Report m_report;
};

} // namespace kadrix
