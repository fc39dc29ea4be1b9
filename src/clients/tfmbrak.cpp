#include "tfmbrak.h"

#include "clients/defect.h"
#include "clients/tfmklient.h"
#include "core/engine/dataset.h"
#include "ui/datacontrols.h"
#include "ui/dbedit.h"
#include "ui/messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kadrix {

namespace {

struct CountEdit
{
    const char *name, *label, *field;
};
const CountEdit Counts[5] = {{"DBEdit1", "9x13", "B9x13"},
                             {"DBEdit2", "10x15", "B10x15"},
                             {"DBEdit3", "13x18", "B13x18"},
                             {"DBEdit4", "15x20", "B15x20"},
                             {"DBEdit5", "бумага Olympus", "Bpasp"}};

} // namespace

TfmBrak::TfmBrak(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmBrak");
    setWindowTitle("Брак");
    m_tBrak = new Table("brak.db", this);
    m_tBrak->setObjectName("TBrak");

    auto *heading = new QLabel("Брак", this);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 4);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    auto *form = new QFormLayout;
    for (int i = 0; i < 5; ++i) {
        m_edits[i] = new DBEdit(m_tBrak, Counts[i].field, this);
        m_edits[i]->setObjectName(Counts[i].name);
        form->addRow(Counts[i].label, m_edits[i]);
    }
    m_button1 = new QPushButton("Записать", this);
    m_button1->setObjectName("Button1");
    m_button1->setAutoDefault(false);
    m_button2 = new QPushButton("Отменить", this);
    m_button2->setObjectName("Button2");
    m_button2->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_button1);
    buttons->addWidget(m_button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(m_button1, &QPushButton::clicked, this, &TfmBrak::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TfmBrak::Button2Click);
}

TfmBrak::~TfmBrak() = default;

void TfmBrak::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    FormActivate();
}

void TfmBrak::FormActivate()
{
    guarded(
        [&] {
            m_tBrak->close();
            m_tBrak->open();
            m_tBrak->append();
            for (const CountEdit &c : Counts)
                m_tBrak->fieldByName(c.field)->setAsInteger(0);
        },
        this);
    m_edits[0]->setFocus();
}

void TfmBrak::Button1Click()
{
    if (!m_tBrak->isOpen() || !m_tBrak->isEditing())
        return;
    if (!DataControls::updateRecord(m_tBrak))
        return; // the edit shows why and keeps the text
    DefectInput input;
    int *counts[5] = {&input.b9x13, &input.b10x15, &input.b13x18, &input.b15x20, &input.bpasp};
    for (int i = 0; i < 5; ++i)
        *counts[i] = m_tBrak->fieldByName(Counts[i].field)->asInteger();
    const QString problem = DefectInputProblem(input);
    if (!problem.isEmpty()) {
        Messages::warning(problem, this);
        return;
    }
    // The spoilt paper belongs to the photo order the workspace stands on.
    QVariant orderKo;
    if (TfmKlient *w = TfmKlient::workspace()) {
        Table *orders = w->TFoto();
        if (orders->isOpen() && !orders->isEmpty())
            orderKo = orders->fieldByName("Ko")->value();
    }
    DefectResult result;
    if (!guarded([&] { result = RecordDefect(input, orderKo); }, this))
        return;
    guarded([&] { m_tBrak->cancel(); }, this);
    if (result.paperMissing)
        Messages::notice(PaperCodeMissing, this);
    accept();
}

void TfmBrak::Button2Click()
{
    reject();
}

void TfmBrak::done(int result)
{
    guarded(
        [&] {
            if (m_tBrak->isOpen() && m_tBrak->isEditing())
                m_tBrak->cancel();
            m_tBrak->close();
        },
        this);
    QDialog::done(result);
}

} // namespace kadrix
