#include "tfmdate.h"

#include "core/engine/dataset.h"
#include "core/report/report.h"
#include "reports/tfotoreplayout.h"
#include "ui/datepicker.h"
#include "ui/messages.h"
#include "ui/reportpreview.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace kadrix {

TfmDate::TfmDate(QWidget *parent)
    : QDialog(parent), Query1(new Query(this)), Query2(new Query(this)),
      m_report(std::make_unique<Report>("Tfotorep"))
{
    setObjectName("TfmDate");
    setWindowTitle("Дата отчёта");
    setModal(true);

    Query1->setObjectName("Query1");
    Query1->setSql(TfotorepLayout::sql1());
    Query2->setObjectName("Query2");
    Query2->setSql(TfotorepLayout::sql2());
    TfotorepLayout::buildLayout(*m_report, Query1, Query2);

    m_dateRep1 = new DatePicker(this);
    m_dateRep1->setObjectName("DateRep1");
    m_dateRep2 = new DatePicker(this);
    m_dateRep2->setObjectName("DateRep2");
    m_bitBtn1 = new QPushButton("OK", this);
    m_bitBtn1->setObjectName("BitBtn1");
    m_bitBtn1->setDefault(true);

    auto *from = new QLabel("С", this);
    from->setObjectName("Label1");
    auto *to = new QLabel("ПО", this);
    to->setObjectName("Label2");
    auto *layout = new QGridLayout(this);
    layout->addWidget(from, 0, 0);
    layout->addWidget(m_dateRep1, 0, 1);
    layout->addWidget(to, 1, 0);
    layout->addWidget(m_dateRep2, 1, 1);
    layout->addWidget(m_bitBtn1, 2, 1);
    // Wide enough for its title beside the title bar's buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 180);

    connect(m_bitBtn1, &QPushButton::clicked, this, &TfmDate::BitBtn1Click);
}

TfmDate::~TfmDate() = default;

void TfmDate::BitBtn1Click()
{
    guarded(
        [&] {
            const ReportDocument doc = TfotorepLayout::render(
                *m_report, Query1, Query2, m_dateRep1->date(), m_dateRep2->date());
            ReportPreview::preview(doc, TfotorepLayout::reportEntry(),
                                   {{"d1", m_dateRep1->date()}, {"d2", m_dateRep2->date()}}, this);
        },
        this);
}

} // namespace kadrix
