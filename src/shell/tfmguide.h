#pragma once

#include <QDialog>
#include <QVariant>

class QLabel;
class QPushButton;

namespace kadrix {

class DBNavigator;
class RxDBGrid;
class Table;
class UnsavedEdits;

// The generic reference-book editor: one table of `foto` in a grid with every field, and a
// navigator. The caller sets the heading Label1 and the file name of Table (closed), then
// shows the screen modally. The table opens when the screen is shown and is closed on every
// way out: OK posts a pending edit or insert first (a refused post shows the engine's message
// and keeps the screen open with the row in edit; a new row nobody typed into is dropped, not
// stored blank); Cancel drops it; Escape and the title bar ask "Сохранить изменения?" first
// when the row was typed into (UnsavedEdits). A new row starts in the first column.
// Rows of the tariffs, discounts, client types and branches that other rows use are neither
// deleted nor recoded; each row needs a code no other row has, and a client type a tariff and a
// discount that exist (see ReferenceRules): a refused post or delete shows why.
// The one-row table counter.db is corrected in place: no row can be deleted there, and one
// can be added only while it has none.
class TfmGuide : public QDialog
{
    Q_OBJECT
public:
    explicit TfmGuide(QWidget *parent = nullptr);
    ~TfmGuide() override;

    QLabel *Label1;
    RxDBGrid *RxDBGrid1;
    DBNavigator *DBNavigator1;
    QPushButton *BitBtn1; // OK
    QPushButton *BitBtn2; // Cancel
    kadrix::Table *Table;

public Q_SLOTS:
    void FormActivate();
    void BitBtn1Click();
    void BitBtn2Click();
    void done(int result) override; // every way out runs FormClose
    // Escape and the title bar: with a row typed into, asks whether to store it first.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormClose();
    void limitOneRowTable();
    QString bookName() const; // the table's SQL name ("ttfoto")

    QVariant m_originalCode; // the code of the row being edited, as it was stored
    UnsavedEdits *m_unsaved;
};

} // namespace kadrix
