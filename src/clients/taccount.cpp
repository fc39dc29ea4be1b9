#include "taccount.h"

#include "clients/taccountlayout.h"
#include "core/engine/dataset.h"
#include "ui/reportpreview.h"

namespace kadrix {

TAccount::TAccount(QWidget *parent)
    : QWidget(parent), QAcc(new Query(this)), TBankrek(new Table("bankrek.db", this)),
      m_report("TAccount")
{
    setObjectName("TAccount");
    setWindowTitle(caption());
    QAcc->setObjectName("QAcc");
    QAcc->setSql(sql());
    TBankrek->setObjectName("TBankrek");
    buildLayout(m_report, QAcc, TBankrek);
}

TAccount::~TAccount() = default;

ReportDocument TAccount::render()
{
    return m_report.render();
}

void TAccount::preview(QWidget *parent)
{
    ReportPreview::preview(render(), caption(), parent);
}

} // namespace kadrix
