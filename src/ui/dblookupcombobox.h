#pragma once

#include "core/engine/dataset.h"
#include "ui/datacontrols.h"

#include <QComboBox>
#include <QPointer>
#include <QVariant>

namespace kadrix {

class LookupListModel;

// A drop-down list of the rows of a list dataset: it shows each row's list field and stands
// for the row's key field. Bound to a field of another dataset, it shows the list row whose
// key equals the field's value (a text key without regard to letter case; nothing when there
// is none) and, when the operator picks a row, puts the other dataset's row in edit and stores
// the picked key in the field. Unbound, it keeps the key itself (keyValue()).
//
// The list dataset's cursor follows the shown row, as screens that read the picked row's
// other fields expect. Typing letters searches the list incrementally: the typed text picks
// the first row whose list field begins with it, without regard to case; Backspace takes the
// last letter back. The list is read lazily, row by row as it is shown.
class DBLookupComboBox : public QComboBox, public DataControl
{
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    ~DBLookupComboBox() override;

    void setListSource(Dataset *list);
    Dataset *listSource() const { return m_list; }
    void setKeyField(const QString &fieldName);
    const QString &keyField() const { return m_keyField; }
    void setListField(const QString &fieldName);
    const QString &listField() const { return m_listField; }
    // A second field shown beside the list field in the open list (a code's name); the search,
    // the closed box and the stored key stay with the list and key fields. Empty: none.
    void setDescriptionField(const QString &fieldName);
    const QString &descriptionField() const { return m_descriptionField; }

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    void setDataField(const QString &fieldName);
    const QString &dataField() const { return m_dataField; }
    Field *field() const;

    // The key shown (Null when none). Setting it picks that row as the operator would.
    QVariant keyValue() const;
    void setKeyValue(const QVariant &key);

    void setDataReadOnly(bool readOnly) { m_screenReadOnly = readOnly; }
    bool isDataReadOnly() const;
    const QString &searchText() const { return m_search; }

    bool updateRecord() override { return true; } // a pick is stored at once
    void showPopup() override;
    void hidePopup() override;

    // Shows the row of the current key again (after the list or the field changed).
    void reload();

Q_SIGNALS:
    void selected(); // the operator picked a row; its key is stored

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onActivated(int row);
    bool choose(int row);
    bool search(const QString &text, bool inPopup);
    void listChanged();

    LookupListModel *m_model;
    QPointer<Dataset> m_list;
    QPointer<Dataset> m_dataset;
    QString m_keyField;
    QString m_listField;
    QString m_descriptionField;
    QString m_dataField;
    QVariant m_key; // unbound key
    QString m_search;
    bool m_screenReadOnly = false;
    bool m_syncing = false;
};

} // namespace kadrix
