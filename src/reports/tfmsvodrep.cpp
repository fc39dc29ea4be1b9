#include "tfmsvodrep.h"

#include "core/clock.h"
#include "ui/datepicker.h"
#include "ui/messages.h"
#include "ui/reportpreview.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kadrix {

TfmSvodRep::TfmSvodRep(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmSvodRep");
    setWindowTitle("Форма сводного отчёта");
    setModal(true);

    m_label1 = new QLabel("Сводный отчёт по продаже товаров, печати фотографий и подаркам", this);
    m_label1->setObjectName("Label1");

    m_rg1 = new QGroupBox(this);
    m_rg1->setObjectName("RG1");
    m_items = new QButtonGroup(this);
    m_items->setExclusive(true);
    auto *rgLayout = new QVBoxLayout(m_rg1);
    const QStringList items = {"На дату", "За период"};
    for (int i = 0; i < items.size(); ++i) {
        auto *rb = new QRadioButton(items[i], m_rg1);
        rb->setObjectName(QString("RG1_%1").arg(i));
        m_items->addButton(rb, i);
        rgLayout->addWidget(rb, 0, Qt::AlignLeft);
    }

    m_picker3 = new DatePicker(this);
    m_picker3->setObjectName("DateTimePicker3");
    m_picker1 = new DatePicker(this);
    m_picker1->setObjectName("DateTimePicker1");
    m_picker2 = new DatePicker(this);
    m_picker2->setObjectName("DateTimePicker2");

    m_button1 = new QPushButton("Отчёт по товару", this);
    m_button1->setObjectName("Button1");
    m_button2 = new QPushButton("Отчёт по фото", this);
    m_button2->setObjectName("Button2");
    m_button3 = new QPushButton("Отчёт по подаркам", this);
    m_button3->setObjectName("Button3");
    for (QPushButton *b : {m_button1, m_button2, m_button3})
        b->setAutoDefault(false);

    auto *dates = new QGridLayout;
    dates->addWidget(m_picker3, 0, 1);
    auto *from = new QLabel("С", this);
    from->setObjectName("Label2");
    auto *to = new QLabel("По", this);
    to->setObjectName("Label3");
    dates->addWidget(from, 1, 0);
    dates->addWidget(m_picker1, 1, 1);
    dates->addWidget(to, 1, 2);
    dates->addWidget(m_picker2, 1, 3);

    auto *top = new QHBoxLayout;
    top->addWidget(m_rg1);
    top->addLayout(dates, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_button1);
    buttons->addWidget(m_button2);
    buttons->addWidget(m_button3);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label1);
    layout->addLayout(top);
    layout->addLayout(buttons);

    for (int k = SvodReport::Goods; k <= SvodReport::Gifts; ++k)
        m_reports[k - 1] = std::make_unique<SvodReport>(SvodReport::Kind(k));

    connect(m_items, &QButtonGroup::idClicked, this, &TfmSvodRep::RG1Click);
    connect(m_button1, &QPushButton::clicked, this, &TfmSvodRep::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TfmSvodRep::Button2Click);
    connect(m_button3, &QPushButton::clicked, this, &TfmSvodRep::Button3Click);
}

TfmSvodRep::~TfmSvodRep() = default;

int TfmSvodRep::itemIndex() const
{
    return m_items->checkedId();
}

void TfmSvodRep::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfmSvodRep::FormActivate()
{
    const QDate today = Clock::today();
    for (DatePicker *p : {m_picker1, m_picker2, m_picker3})
        p->setDate(today);
}

void TfmSvodRep::RG1Click()
{
    const bool onDate = itemIndex() == 0;
    m_picker3->setEnabled(onDate);
    m_picker1->setEnabled(!onDate);
    m_picker2->setEnabled(!onDate);
}

QDate TfmSvodRep::firstDate() const
{
    return itemIndex() == 0 ? m_picker3->date() : m_picker1->date();
}

QDate TfmSvodRep::lastDate() const
{
    return itemIndex() == 0 ? m_picker3->date() : m_picker2->date();
}

void TfmSvodRep::previewReport(SvodReport::Kind kind)
{
    guarded(
        [&] {
            // The queries are closed again before the window opens: the pages are built.
            const ReportDocument doc = report(kind).render(firstDate(), lastDate());
            ReportPreview::preview(doc, SvodReport::compositeEntry(kind),
                                   {{"d1", firstDate()}, {"d2", lastDate()}}, this);
        },
        this);
}

void TfmSvodRep::Button1Click()
{
    previewReport(SvodReport::Goods);
}

void TfmSvodRep::Button2Click()
{
    previewReport(SvodReport::Photos);
}

void TfmSvodRep::Button3Click()
{
    previewReport(SvodReport::Gifts);
}

} // namespace kadrix
