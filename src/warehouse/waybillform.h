#pragma once

#include "warehouse/waybill.h"

#include <QDialog>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kadrix {

class DBEdit;
class DBGrid;
class DBLookupComboBox;
class Dataset;
class Field;
class Query;
class Table;
class UnsavedEdits;

// The design the three waybill screens share (TfmNaklPrix, TfmNaklRasx, TfmInPrix): the
// waybill's lines in the staging table insklad.db, its number, its counterpart from the branch
// list filials.DB, a control total, and the confirmation that turns the lines into stock
// changes, history rows and one header under one operation number.
//
// The screens need the warehouse screen TfmSklad: they find goods cards in its stock table
// TSklad, change them there and append history rows through its THiss (opening those shared
// tables if the warehouse screen has not). The staging table is one table for all three and
// for every workstation: each screen shows, empties and confirms only its session's lines
// (Sessionid). The receipt and transfer screens empty them when they open, and a confirmation
// leaves them; the inflow screen shows what the import staged for the session, and its
// confirmation removes them, so a delivery is booked once.
//
// Confirming runs in one transaction: when anything fails, the engine's message is shown, the
// database is as it was (no operation number used) and the screen stays open with its lines.
class WaybillForm : public QDialog
{
    Q_OBJECT
public:
    ~WaybillForm() override;

    WaybillKind kind() const { return m_kind; }

    // Controls, named as on the screen.
    QLabel *Label1;                      // "Накладная №"
    QLineEdit *Edit2;                    // the waybill number
    QLabel *Label4;                      // "Поставщик " (nullptr on the transfer screen)
    DBGrid *DBGrid2;                     // the branch list; its current row is the counterpart
    DBGrid *DBGrid1;                     // the lines
    DBLookupComboBox *DBLookupComboBox1; // codes over the code cell (nullptr on the inflow)
    QPushButton *Button1;                // "Новый товар" (nullptr on the transfer screen)
    QLabel *Label3;                      // the Tab hint
    QPushButton *Button2;                // "Контроль!!! Общая сумма"
    DBEdit *DBEdit1;                     // the control total sss
    QPushButton *Button3;                // "Записать"
    QPushButton *BitBtn2;                // "Отменить"

    // Table objects, open while the screen is.
    Table *TInsklad; // staging lines, insklad.db
    Table *TKart;    // code list on sklad.DB (nullptr on the inflow)
    Table *TNakl;    // headers, nakladna.db
    Table *TFilials; // branches, filials.DB
    Query *QSum;     // the session's lines' "sum(kol*cena) sss" from insklad

public Q_SLOTS:
    void Button1Click(); // "Новый товар": the goods card, modally
    void Button2Click(); // control total
    void Button3Click(); // confirm
    void BitBtn2Click(); // close without confirming

protected:
    WaybillForm(WaybillKind kind, const char *name, const QString &caption,
                QWidget *parent = nullptr);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    void done(int result) override; // every way out closes the tables
    // Escape and the title bar: with lines typed on the receipt or transfer screen, asks
    // before the lines are dropped; on the inflow screen, whose lines stay staged, a line
    // typed into asks "Сохранить изменения?" ("Отменить" closes without asking).
    void reject() override;

private:
    void refreshShared(); // after a confirmation, or its failure
    void FormShow();
    void FormClose();
    void TInskladNewRecord(Dataset &ds);
    void TInskladKartChange(Field &field);
    void TInskladKolChange(Field &field);
    bool DBGrid1KeyPress(QKeyEvent *event);
    bool DBLookupComboBox1Key(QKeyEvent *event);
    void placeCodeDropDown();
    QRect codeDropDownGeometry() const; // null when the code cell is not current
    void openWarehouseTables();
    void closeWarehouseTables();
    void runTotal();
    bool postLine();
    int kartColumn() const;
    bool hasTypedLines(); // lines stored in the staging table, or a line being typed

    WaybillKind m_kind;
    Table *m_stock = nullptr;   // the warehouse screen's TSklad
    Table *m_history = nullptr; // the warehouse screen's THiss
    bool m_openedStock = false;
    bool m_openedHistory = false;
    bool m_placing = false;
    bool m_placeQueued = false;
    bool m_startingLine = false; // the defaults of a new line are being set
    bool m_lineTouched = false;  // the operator changed the line begun last
    UnsavedEdits *m_unsaved = nullptr;
};

} // namespace kadrix
