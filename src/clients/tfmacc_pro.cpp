#include "tfmacc_pro.h"

#include "clients/tfmacc_prolayout.h"
#include "core/engine/dataset.h"
#include "ui/reportpreview.h"

namespace kadrix {

TfmAcc_pro::TfmAcc_pro(QWidget *parent)
    : QWidget(parent), QAcc(new Query(this)), TBankrek(new Table("bankrek.db", this)),
      m_report("TfmAcc_pro")
{
    setObjectName("TfmAcc_pro");
    setWindowTitle(caption());
    QAcc->setObjectName("QAcc");
    QAcc->setSql(sql());
    TBankrek->setObjectName("TBankrek");
    buildLayout(m_report, QAcc, TBankrek);
}

TfmAcc_pro::~TfmAcc_pro() = default;

ReportDocument TfmAcc_pro::render()
{
    return m_report.render();
}

void TfmAcc_pro::preview(QWidget *parent)
{
    ReportPreview::preview(render(), caption(), parent);
}

} // namespace kadrix
