#pragma once

#include "core/engine/dataset.h"
#include "ui/datacontrols.h"

#include <QCheckBox>
#include <QPointer>

namespace kadrix {

// A check box bound to a logical field of a dataset's current row: ticked for true, empty for
// false or empty. Clicking it puts the row in edit and stores the new value at once.
class DBCheckBox : public QCheckBox, public DataControl
{
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget *parent = nullptr);
    DBCheckBox(const QString &text, QWidget *parent = nullptr);
    ~DBCheckBox() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    void setDataField(const QString &fieldName);
    const QString &dataField() const { return m_fieldName; }
    Field *field() const;

    void setDataReadOnly(bool readOnly) { m_screenReadOnly = readOnly; }
    bool isDataReadOnly() const;

    bool updateRecord() override { return true; } // every click is stored at once
    void reload();

protected:
    void nextCheckState() override;

private:
    QPointer<Dataset> m_dataset;
    QString m_fieldName;
    bool m_screenReadOnly = false;
};

} // namespace kadrix
