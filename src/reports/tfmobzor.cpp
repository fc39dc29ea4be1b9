#include "tfmobzor.h"

#include "core/clock.h"
#include "reports/tobzorlayout.h"
#include "ui/messages.h"
#include "ui/reportpreview.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>

namespace kadrix {

TfmObzor::TfmObzor(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmObzor");
    setWindowTitle("Обзор");
    setModal(true);

    m_month = new QRadioButton("За месяц", this);
    m_month->setObjectName("RBMonth");
    m_year = new QRadioButton("За год", this);
    m_year->setObjectName("RBYear");
    auto *kind = new QButtonGroup(this);
    kind->addButton(m_month);
    kind->addButton(m_year);
    m_month->setChecked(true);

    m_monthBox = new QComboBox(this);
    m_monthBox->setObjectName("CBMonth");
    const QLocale russian(QLocale::Russian);
    for (int m = 1; m <= 12; ++m)
        m_monthBox->addItem(russian.standaloneMonthName(m, QLocale::LongFormat), m);
    m_yearBox = new QSpinBox(this);
    m_yearBox->setObjectName("SEYear");
    m_yearBox->setRange(1990, 2100);

    m_show = new QPushButton("Показать", this);
    m_show->setObjectName("BtnShow");
    m_show->setDefault(true);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_month, 0, 0);
    layout->addWidget(m_monthBox, 0, 1);
    layout->addWidget(m_year, 1, 0);
    auto *yearLabel = new QLabel("Год", this);
    yearLabel->setObjectName("Label1");
    layout->addWidget(yearLabel, 2, 0);
    layout->addWidget(m_yearBox, 2, 1);
    layout->addWidget(m_show, 3, 1);
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 220);

    connect(kind, &QButtonGroup::buttonClicked, this, &TfmObzor::KindClick);
    connect(m_show, &QPushButton::clicked, this, &TfmObzor::BtnShowClick);
    FormActivate();
}

TfmObzor::~TfmObzor() = default;

void TfmObzor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfmObzor::FormActivate()
{
    const QDate today = Clock::today();
    m_monthBox->setCurrentIndex(today.month() - 1);
    m_yearBox->setValue(today.year());
    KindClick();
}

void TfmObzor::KindClick()
{
    m_monthBox->setEnabled(m_month->isChecked());
}

QDate TfmObzor::firstDate() const
{
    return QDate(m_yearBox->value(), m_month->isChecked() ? m_monthBox->currentIndex() + 1 : 1, 1);
}

QDate TfmObzor::lastDate() const
{
    const QDate first = firstDate();
    return m_month->isChecked() ? first.addMonths(1).addDays(-1) : QDate(first.year(), 12, 31);
}

void TfmObzor::BtnShowClick()
{
    guarded(
        [&] {
            const ReportDocument doc = TObzorLayout::render(firstDate(), lastDate());
            ReportPreview::preview(doc, "Обзор", this);
        },
        this);
}

} // namespace kadrix
