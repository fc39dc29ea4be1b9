#pragma once

#include "core/report.h"
#include "core/reportregistry.h"

#include <QWidget>

namespace kadrix {

class Query;
class Table;

// The invoice for a photo order ("СЧЕТ №"), over the order's unpaid hisfoto row, its tariff,
// its client and its account.db row (invoice number, amount in words). The supplier's
// details come from bankrek.db, which the layout reads as TBankrek and opens itself for the
// run. No action of the workspace issues invoices yet; the command line prints it by name.
//
// Use: set QAcc's parameter oper to the order's operation number, open QAcc, preview() or
// render(), close QAcc.
class TAccount : public QWidget
{
    Q_OBJECT
public:
    explicit TAccount(QWidget *parent = nullptr);
    ~TAccount() override;

    static QString caption();      // "Счет за фото"
    static QString defaultTitle(); // "СЧЕТ №"
    static QStringList sql();      // QAcc's text, line by line

    Query *QAcc;     // one integer parameter, oper
    Table *TBankrek; // the supplier's details

    Report &report() { return m_report; }
    ReportDocument render();
    void preview(QWidget *parent = nullptr);

    static void buildLayout(Report &report, Query *qacc, Table *bankrek);
    static ReportEntry reportEntry();

private:
    Report m_report;
};

// What both invoices share: A4 portrait, Arial 10, the title band with the invoice number,
// the supplier block and the payer, the framed column header, the summary with "Всего"
// (sumExpression), "Прописью" and the signature lines. Returns the detail band, framed and
// ruled, for the invoice to fill. Column rules, mm from the left: 11, 95, 115, 138, 162.
ReportBand &buildInvoiceLayout(Report &report, Query *qacc, Table *bankrek,
                               const QString &sumExpression);
inline constexpr double InvoiceRules[] = {11, 95, 115, 138, 162};

} // namespace kadrix
