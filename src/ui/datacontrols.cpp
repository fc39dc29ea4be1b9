#include "datacontrols.h"

#include "core/engine/dataset.h"
#include "ui/messages.h"

#include <QMultiHash>

namespace kadrix {

namespace {

QMultiHash<Dataset *, DataControl *> &registry()
{
    static QMultiHash<Dataset *, DataControl *> controls;
    return controls;
}

} // namespace

DataControl::~DataControl()
{
    bindDataControl(nullptr);
}

void DataControl::bindDataControl(Dataset *dataset)
{
    if (m_bound == dataset)
        return;
    if (m_bound)
        registry().remove(m_bound, this);
    m_bound = dataset;
    if (m_bound)
        registry().insert(m_bound, this);
}

namespace DataControls {

bool updateRecord(Dataset *dataset)
{
    if (!dataset)
        return true;
    // A control may unbind itself while writing back (a screen reacting to a change), so
    // walk a copy.
    const QList<DataControl *> controls = registry().values(dataset);
    for (DataControl *control : controls)
        if (registry().contains(dataset, control) && !control->updateRecord())
            return false;
    return true;
}

bool post(Dataset *dataset, QWidget *parent)
{
    if (!dataset || !dataset->isEditing())
        return true;
    if (!updateRecord(dataset))
        return false;
    return guarded([&] { dataset->post(); }, parent);
}

void postTyped(Dataset &dataset)
{
    if (dataset.state() == Dataset::State::Insert && !dataset.isModified())
        dataset.cancel();
    else if (dataset.isEditing())
        dataset.post();
}

bool hasTyping(Dataset *dataset)
{
    if (!dataset || !dataset->isOpen() || !dataset->isEditing())
        return false;
    if (!updateRecord(dataset))
        return true; // the refused text is still in its control
    return dataset->isModified();
}

} // namespace DataControls

} // namespace kadrix
