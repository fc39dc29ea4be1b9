#include "tfmrasxk.h"

#include "cash/expensejournal.h"
#include "core/engine/dataset.h"
#include "ui/datacontrols.h"
#include "ui/dbnavigator.h"
#include "ui/messages.h"
#include "ui/rxdbgrid.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace kadrix {

Tfmrasxk::Tfmrasxk(QWidget *parent) : QDialog(parent)
{
    setObjectName("Tfmrasxk");
    setWindowTitle(caption());
    resize(640, 420);

    Table1 = new Table("rasxkass.DB", this);
    Table1->setObjectName("Table1");
    Table1->whileWriting = [](Dataset &ds, Dataset::Write w) { JournalExpense(ds, w); };
    // The list shows the amounts in the engine's general form (the entry screen has "0.00").
    Table1->fieldByName("Summa")->setDisplayFormat(QString());

    Label1 = new QLabel("Расход по кассе", this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = Label1->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    Label1->setFont(big);

    RxDBGrid1 = new RxDBGrid(this);
    RxDBGrid1->setObjectName("RxDBGrid1");
    RxDBGrid1->setDataset(Table1);

    DBNavigator1 = new DBNavigator(this);
    DBNavigator1->setObjectName("DBNavigator1");
    DBNavigator1->setDataset(Table1);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfmrasxk::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfmrasxk::BitBtn2Click);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1, 3);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(RxDBGrid1, 1);
    layout->addLayout(bottom);
}

Tfmrasxk::~Tfmrasxk() = default;

QString Tfmrasxk::caption()
{
    return "Расход кассы";
}

void Tfmrasxk::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    FormActivate();
}

void Tfmrasxk::FormActivate()
{
    if (!Table1->isOpen())
        guarded([&] { Table1->open(); }, this);
    RxDBGrid1->setSelectedIndex(0);
    RxDBGrid1->setFocus();
}

void Tfmrasxk::BitBtn1Click()
{
    if (Table1->isEditing()) {
        if (!DataControls::updateRecord(Table1))
            return; // the cell keeps the refused text for correction
        if (Table1->state() == Dataset::State::Insert && !Table1->isModified()) {
            // An empty new row would only be a blank expense in the list.
            guarded([&] { Table1->cancel(); }, this);
        } else if (!DataControls::post(Table1, this)) {
            return; // the row stays in edit; the operator corrects or cancels it
        }
    }
    accept();
}

void Tfmrasxk::BitBtn2Click()
{
    reject();
}

void Tfmrasxk::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void Tfmrasxk::FormClose()
{
    RxDBGrid1->hideEditor();
    if (Table1->isEditing())
        guarded([&] { Table1->cancel(); }, this);
    guarded([&] { Table1->close(); }, this);
}

} // namespace kadrix
