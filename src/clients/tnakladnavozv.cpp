#include "tnakladnavozv.h"

#include "core/engine/dataset.h"
#include "ui/reportpreview.h"

namespace kadrix {

TNakladnaVozv::TNakladnaVozv(QWidget *parent)
    : QWidget(parent), QNakl(new Query(this)), m_report("TNakladnaVozv")
{
    setObjectName("TNakladnaVozv");
    setWindowTitle(caption());
    QNakl->setObjectName("QNakl");
    QNakl->setSql(sql());
    buildLayout(m_report, QNakl);
}

TNakladnaVozv::~TNakladnaVozv() = default;

ReportDocument TNakladnaVozv::render()
{
    return m_report.render();
}

void TNakladnaVozv::preview(QWidget *parent)
{
    ReportPreview::preview(render(), caption(), parent);
}

} // namespace kadrix
