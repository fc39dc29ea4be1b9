#include "dbcheckbox.h"

#include "core/engine/dataset.h"
#include "ui/messages.h"

namespace kadrix {

DBCheckBox::DBCheckBox(QWidget *parent) : QCheckBox(parent) {}

DBCheckBox::DBCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {}

DBCheckBox::~DBCheckBox() = default;

void DBCheckBox::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    bindDataControl(dataset);
    if (dataset) {
        connect(dataset, &Dataset::rowsChanged, this, &DBCheckBox::reload);
        connect(dataset, &Dataset::currentChanged, this, &DBCheckBox::reload);
        connect(dataset, &Dataset::stateChanged, this, &DBCheckBox::reload);
        connect(dataset, &Dataset::fieldChanged, this, &DBCheckBox::reload);
        // Only forget it: the dataset may be going with the window this box is on.
        connect(dataset, &QObject::destroyed, this, [this] { bindDataControl(nullptr); });
    }
    reload();
}

void DBCheckBox::setDataField(const QString &fieldName)
{
    m_fieldName = fieldName;
    reload();
}

Field *DBCheckBox::field() const
{
    if (!m_dataset || !m_dataset->isOpen() || m_fieldName.isEmpty())
        return nullptr;
    return m_dataset->findField(m_fieldName);
}

bool DBCheckBox::isDataReadOnly() const
{
    const Field *f = field();
    return m_screenReadOnly || !f || f->readOnly() || f->kind() != Field::Kind::Data ||
           m_dataset->isReadOnly();
}

void DBCheckBox::reload()
{
    const Field *f = field();
    bool on = false;
    try {
        on = f && f->asBoolean();
    } catch (const std::exception &) {
    }
    if (isChecked() != on)
        setChecked(on);
}

void DBCheckBox::nextCheckState()
{
    Field *f = field();
    if (!f || isDataReadOnly())
        return;
    if (!m_dataset->isEditing() && !guarded([&] { m_dataset->edit(); }, this)) {
        reload();
        return;
    }
    const bool value = !f->asBoolean();
    guarded([&] { f->setValue(value); }, this);
    reload();
}

} // namespace kadrix
