#include "tfmostdate.h"

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "ui/datepicker.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "warehouse/stockatdate.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kadrix {

TfmOstDate::TfmOstDate(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmOstDate");
    setWindowTitle("fmOstDate");

    Qvibor = new Query(this);
    Qvibor->setObjectName("Qvibor");
    Qvibor->setSql(StockAtDate::sql());
    Qvibor->setFieldType("kod", FieldType::Alpha);
    Qvibor->setFieldType("ostk", FieldType::Integer);
    Qvibor->setFieldType("prix", FieldType::Number);
    Qvibor->setFieldType("rasx", FieldType::Number);

    DateOst = new DatePicker(this);
    DateOst->setObjectName("DateOst");
    DateOst->setDate(Clock::today());
    Button1 = new QPushButton("Показать", this);
    Button1->setObjectName("Button1");
    Button1->setAutoDefault(false);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataset(Qvibor);
    DBGrid1->addColumn("kod", "kod", 100);
    DBGrid1->addColumn("ostk", "ostk", 80);
    DBGrid1->addColumn("prix", "prix", 80);
    DBGrid1->addColumn("rasx", "rasx", 80);
    DBGrid1->setReadOnly(true);
    DBGrid1->setInsertAllowed(false);
    DBGrid1->setDeleteAllowed(false);

    auto *top = new QHBoxLayout;
    top->addWidget(DateOst);
    top->addWidget(Button1);
    top->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    resize(480, 520);

    connect(Button1, &QPushButton::clicked, this, &TfmOstDate::Button1Click);
}

TfmOstDate::~TfmOstDate() = default;

void TfmOstDate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        DateOst->setDate(Clock::today());
}

void TfmOstDate::Button1Click()
{
    guarded(
        [this] {
            Qvibor->close();
            Qvibor->setParam("d1", DateOst->date());
            Qvibor->setParam("d2", DateOst->date());
            Qvibor->open();
        },
        this);
}

void TfmOstDate::done(int result)
{
    guarded([this] { Qvibor->close(); }, this);
    QDialog::done(result);
}

} // namespace kadrix
