#include "tfmtk.h"

#include "clients/tfmklient.h"
#include "core/engine/dataset.h"
#include "ui/datacontrols.h"
#include "ui/dblookupcombobox.h"
#include "ui/messages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kadrix {

Tfmtk::Tfmtk(QWidget *parent) : QDialog(parent)
{
    setObjectName("Tfmtk");
    setWindowTitle("Тип клиента");

    m_table1 = new Table("typekl.db", this);
    m_table1->setObjectName("Table1");

    m_combo = new DBLookupComboBox(this);
    m_combo->setObjectName("DBLookupComboBox1");
    m_combo->setListSource(m_table1);
    m_combo->setKeyField("Kltype");
    m_combo->setListField("Typename");

    m_bitBtn1 = new QPushButton("OK", this);
    m_bitBtn1->setObjectName("BitBtn1");
    m_bitBtn1->setDefault(true); // Enter in the fields presses OK
    m_bitBtn2 = new QPushButton("Cancel", this);
    m_bitBtn2->setObjectName("BitBtn2");
    m_bitBtn2->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_bitBtn1);
    buttons->addWidget(m_bitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(m_bitBtn1, &QPushButton::clicked, this, &Tfmtk::BitBtn1Click);
    connect(m_bitBtn2, &QPushButton::clicked, this, &Tfmtk::BitBtn2Click);
}

Tfmtk::~Tfmtk() = default;

Table *Tfmtk::clientTable() const
{
    TfmKlient *workspace = TfmKlient::workspace();
    return workspace ? workspace->TKlient() : nullptr;
}

void Tfmtk::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void Tfmtk::FormActivate()
{
    guarded([&] { m_table1->open(); }, this);
    Table *klient = clientTable();
    m_combo->setDataset(klient);
    m_combo->setDataField("kltype");
    // With no client current, a pick would start a new, nameless client row.
    bool none = true;
    guarded([&] { none = !klient || !klient->isOpen() || klient->isEmpty(); }, this);
    m_combo->setDataReadOnly(none);
    m_combo->reload();
    m_combo->setFocus();
}

void Tfmtk::BitBtn1Click()
{
    Table *klient = clientTable();
    if (klient && klient->isOpen() && klient->isEditing() && !DataControls::post(klient, this))
        return; // the engine's message is shown; the row stays in edit
    accept();
}

void Tfmtk::BitBtn2Click()
{
    if (Table *klient = clientTable())
        guarded([&] { klient->cancel(); }, this);
    reject();
}

void Tfmtk::done(int result)
{
    // Closing the window drops a change that OK did not post.
    if (Table *klient = clientTable(); klient && klient->isOpen() && klient->isEditing())
        guarded([&] { klient->cancel(); }, this);
    m_combo->setDataset(nullptr);
    guarded([&] { m_table1->close(); }, this);
    QDialog::done(result);
}

} // namespace kadrix
