#pragma once

#include "clients/invoicelayout.h"
#include "clients/taccountlayout.h"
#include "core/report/report.h"

#include <QWidget>

namespace kadrix {

class Query;
class Table;

// The invoice for a photo order ("СЧЕТ №"), over the order's unpaid hisfoto row, its tariff,
// its client and its account.db row (invoice number, amount in words). The supplier's
// details come from bankrek.db, which the layout reads as TBankrek and opens itself for the
// run. The workspace's "Печать счёта" previews it (invoiceactions.h); the command line
// prints it by name.
//
// Use: set QAcc's parameter oper to the order's operation number, open QAcc, preview() or
// render(), close QAcc. The layout itself lives apart from the screen, in TAccountLayout.
class TAccount : public QWidget
{
    Q_OBJECT
public:
    explicit TAccount(QWidget *parent = nullptr);
    ~TAccount() override;

    static QString caption() { return TAccountLayout::caption(); }
    static QString defaultTitle() { return TAccountLayout::defaultTitle(); }
    static QStringList sql() { return TAccountLayout::sql(); }

    Query *QAcc;     // one integer parameter, oper
    Table *TBankrek; // the supplier's details

    Report &report() { return m_report; }
    ReportDocument render();
    void preview(QWidget *parent = nullptr);

    static void buildLayout(Report &report, Query *qacc, Table *bankrek)
    {
        TAccountLayout::buildLayout(report, qacc, bankrek);
    }
    static ReportEntry reportEntry() { return TAccountLayout::reportEntry(); }

private:
    Report m_report;
};

} // namespace kadrix
