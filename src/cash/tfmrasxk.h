#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kadrix {

class DBNavigator;
class RxDBGrid;
class Table;

// "Расход кассы", the list of every cash expense for viewing and correction: rasxkass.DB
// (Table1) in a grid with all its fields, and a record navigator. The table opens when the
// screen is shown and is closed on every way out: OK (BitBtn1) posts a pending edit or insert
// first (a refused post shows the engine's message and keeps the screen open with the row in
// edit; a new row nobody typed into is dropped, not stored blank); Cancel (BitBtn2), Escape
// and the title bar drop it. Rows added here get no automatic date or user. The navigator
// asks before deleting a row. The window opens centred on the screen.
class Tfmrasxk : public QDialog
{
    Q_OBJECT
public:
    explicit Tfmrasxk(QWidget *parent = nullptr);
    ~Tfmrasxk() override;

    static QString caption(); // "Расход кассы"

    Table *Table1;
    QLabel *Label1; // "Расход по кассе"
    RxDBGrid *RxDBGrid1;
    DBNavigator *DBNavigator1;
    QPushButton *BitBtn1; // OK
    QPushButton *BitBtn2; // Cancel

public Q_SLOTS:
    void FormActivate();
    void BitBtn1Click();
    void BitBtn2Click();
    void done(int result) override; // every way out runs FormClose

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormClose();
};

} // namespace kadrix
