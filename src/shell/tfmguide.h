#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kadrix {

class DBNavigator;
class RxDBGrid;
class Table;

// The generic reference-book editor: one table of `foto` in a grid with every field, and a
// navigator. The caller sets the heading Label1 and the file name of Table (closed), then
// shows the screen modally. The table opens when the screen is shown and is closed on every
// way out: OK posts a pending edit or insert first (a refused post shows the engine's message
// and keeps the screen open with the row in edit; a new row nobody typed into is dropped, not
// stored blank); Cancel, Escape and the title bar drop it.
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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormClose();
    void limitOneRowTable();
};

} // namespace kadrix
