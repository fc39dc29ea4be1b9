#include "tcenniki.h"

#include "core/engine/dataset.h"
#include "ui/reportpreview.h"
#include "warehouse/tcennikilayout.h"

namespace kadrix {

TCenniki::TCenniki(QWidget *parent)
    : QWidget(parent), QCennik(new Query(this)), m_report("TCenniki")
{
    setObjectName("TCenniki");
    setWindowTitle(TCennikiLayout::caption());
    QCennik->setObjectName("QCennik");
    QCennik->setSql(TCennikiLayout::sql());
    TCennikiLayout::buildLayout(m_report, QCennik);
}

TCenniki::~TCenniki() = default;

ReportDocument TCenniki::render(const QString &number)
{
    QCennik->close();
    QCennik->setParam("nn", number);
    m_report.setTitle(TCennikiLayout::title(number));
    QCennik->open();
    try {
        ReportDocument doc = m_report.render();
        QCennik->close();
        return doc;
    } catch (...) {
        QCennik->close();
        throw;
    }
}

void TCenniki::preview(const QString &number, QWidget *parent)
{
    ReportPreview::preview(render(number), TCennikiLayout::caption(), parent);
}

} // namespace kadrix
