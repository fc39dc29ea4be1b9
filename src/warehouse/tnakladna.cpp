#include "tnakladna.h"

#include "core/engine/dataset.h"
#include "ui/reportpreview.h"
#include "warehouse/tnakladnalayout.h"

namespace kadrix {

TNakladna::TNakladna(QWidget *parent)
    : QWidget(parent), QNakl(new Query(this)), m_report("TNakladna")
{
    setObjectName("TNakladna");
    setWindowTitle(TNakladnaLayout::caption());
    QNakl->setObjectName("QNakl");
    QNakl->setSql(TNakladnaLayout::sql());
    TNakladnaLayout::buildLayout(m_report, QNakl);
}

TNakladna::~TNakladna() = default;

ReportDocument TNakladna::render(const QString &number)
{
    QNakl->close();
    QNakl->setParam("nn", number);
    m_report.setTitle(TNakladnaLayout::title(number));
    QNakl->open();
    try {
        ReportDocument doc = m_report.render();
        QNakl->close();
        return doc;
    } catch (...) {
        QNakl->close();
        throw;
    }
}

void TNakladna::preview(const QString &number, QWidget *parent)
{
    ReportPreview::preview(render(number), TNakladnaLayout::caption(), parent);
}

} // namespace kadrix
