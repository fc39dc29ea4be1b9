#pragma once

#include "core/engine/dataset.h"
#include "ui/datacontrols.h"

#include <QLineEdit>
#include <QPointer>

namespace kadrix {

// An edit bound to a field of a dataset's current row. It shows the field's display text
// (its edit text while it has the focus) and follows the cursor.
//
// The first change of the text puts the row in edit. Leaving the edit (focus out, Enter)
// writes the text into the field; a text the field cannot take shows the engine's conversion
// message, keeps the text and the focus, and leaves the row in edit. exited() follows a
// successful write on leaving, so a screen's exit handler sees the new value. Escape puts
// back the field's value. An edit is read-only when its field or dataset is. A text field
// takes no more characters than it can store.
class DBEdit : public QLineEdit, public DataControl
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    DBEdit(Dataset *dataset, const QString &fieldName, QWidget *parent = nullptr);
    ~DBEdit() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    void setDataField(const QString &fieldName);
    const QString &dataField() const { return m_fieldName; }
    Field *field() const; // nullptr while the dataset is closed or has no such field

    // Number mask ("###0.00", "0.00") for showing and editing instead of the field's own.
    void setDisplayFormat(const QString &mask);
    const QString &displayFormat() const { return m_mask; }

    // Read-only by the screen's choice (the field's and dataset's own rights still apply).
    void setDataReadOnly(bool readOnly);

    bool isModifiedText() const { return m_dirty; }
    bool updateRecord() override; // writes a changed text; false when refused
    void reload();                // shows the field again, dropping a changed text

Q_SIGNALS:
    void exited(); // the operator left the edit and what was typed is in the field

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onTextEdited();
    void onFieldChanged(Field *field);
    void applyReadOnly();
    QString shownText() const;

    QPointer<Dataset> m_dataset;
    QString m_fieldName;
    QString m_mask;
    bool m_dirty = false;
    bool m_busy = false;
    bool m_screenReadOnly = false;
    bool m_loading = false;
    bool m_refusalFresh = false; // m_refusedText was refused in the current gesture
    QString m_refusedText;
};

} // namespace kadrix
