#include "tfmrasxkass.h"

#include "cash/expensejournal.h"
#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/sessionstate.h"
#include "ui/datacontrols.h"
#include "ui/dbedit.h"
#include "ui/messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kadrix {

TfmRasxKass::TfmRasxKass(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmRasxKass");
    setWindowTitle(caption());

    Table1 = new Table("rasxkass.db", this);
    Table1->setObjectName("Table1");
    Table1->whileWriting = [](Dataset &ds, Dataset::Write w) { JournalExpense(ds, w); };

    auto *heading = new QLabel("Расход из кассы", this);
    heading->setObjectName("Label1");
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);
    QPalette green = heading->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    heading->setPalette(green);
    heading->setAlignment(Qt::AlignCenter);

    DBEdit1 = new DBEdit(Table1, "Summa", this);
    DBEdit1->setObjectName("DBEdit1");
    DBEdit1->setDisplayFormat("0.00");
    DBEdit2 = new DBEdit(Table1, "Comment", this);
    DBEdit2->setObjectName("DBEdit2");
    DBEdit2->setMinimumWidth(420);

    Button1 = new QPushButton("Записать", this);
    Button1->setObjectName("Button1");
    Button1->setAutoDefault(false);
    Button2 = new QPushButton("Отменить", this);
    Button2->setObjectName("Button2");
    Button2->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel("Сумма", this), 0, 0);
    fields->addWidget(DBEdit1, 0, 1, Qt::AlignLeft);
    fields->addWidget(new QLabel("Комментарий", this), 1, 0);
    fields->addWidget(DBEdit2, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TfmRasxKass::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmRasxKass::Button2Click);
}

TfmRasxKass::~TfmRasxKass() = default;

QString TfmRasxKass::caption()
{
    return "Расход кассы";
}

void TfmRasxKass::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfmRasxKass::FormActivate()
{
    guarded(
        [&] {
            if (!Table1->isOpen())
                Table1->open();
            if (Table1->state() != Dataset::State::Insert)
                Table1->append();
        },
        this);
    DBEdit1->setFocus();
}

void TfmRasxKass::Button1Click()
{
    if (Table1->state() != Dataset::State::Insert)
        return; // the table could not be opened; its message was shown
    // What is still in an edit goes into the row first; a refused amount keeps the row in
    // insert state with its message shown.
    if (!DataControls::updateRecord(Table1))
        return;
    // An expense is money taken out of the box: without an amount it is no expense, and a
    // negative one would add to the cash.
    if (Table1->fieldByName("Summa")->asFloat() <= 0) {
        Messages::warning(QStringLiteral("Введите сумму расхода: она должна быть больше нуля."),
                          this);
        DBEdit1->setFocus();
        return;
    }
    const bool stamped = guarded(
        [&] {
            Table1->fieldByName("Data")->setAsDate(Clock::today());
            const Field *user = Table1->fieldByName("User");
            Table1->fieldByName("User")->setAsString(
                Schema::fitAlpha(SessionState::current().Fio, user->size()));
        },
        this);
    if (!stamped || !DataControls::post(Table1, this))
        return;
    accept();
}

void TfmRasxKass::Button2Click()
{
    reject();
}

void TfmRasxKass::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TfmRasxKass::FormClose()
{
    if (Table1->isEditing())
        guarded([&] { Table1->cancel(); }, this);
    guarded([&] { Table1->close(); }, this);
}

} // namespace kadrix
