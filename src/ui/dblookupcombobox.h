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
// last letter back. In a code box (setEnterPicksKey) Enter after typing picks the row whose key
// is exactly what was typed, as a code scanner means it (pickTyped), or tells that none has it
// (unknownKey). The list is read lazily, row by row as it is shown.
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

    // Enter after typing picks the row whose key is exactly what was typed (a code box that a
    // scanner types into); off by default, where Enter after a search keeps what it found.
    void setEnterPicksKey(bool on) { m_enterPicksKey = on; }
    bool enterPicksKey() const { return m_enterPicksKey; }
    // What was typed since the box got the focus or last picked by Enter: a code from a
    // scanner, which types it and Enter.
    const QString &typedText() const { return m_typed; }
    // Picks the row whose key is exactly the typed text (letter case aside); true when one has
    // it. When none has it, the key the box had before the typing is put back (the search may
    // have picked another on the way). Either way the typed text is forgotten.
    bool pickTyped();

Q_SIGNALS:
    void selected(); // the operator picked a row; its key is stored
    // Enter after a typed text that no row has as its key; the box keeps the focus and the key
    // it had before.
    void unknownKey(const QString &typed);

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
    QString m_typed;      // see typedText()
    QVariant m_keyBefore; // the key before the typing began
    bool m_screenReadOnly = false;
    bool m_enterPicksKey = false;
    bool m_syncing = false;
};

} // namespace kadrix
