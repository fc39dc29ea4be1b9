#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kadrix {

class DBEdit;
class DBGrid;
class DatePicker;
class Table;

// How the waybill list names a header's kind (Tip): "P" a receipt, "R" a transfer.
QString WaybillTipName(const QString &tip);
// The total of a waybill's lines (stock-history rows of its operation number), Σ Kol × Cena.
double WaybillTotal(int ko);

// "Приходные документы": the waybill headers (nakladna.db, receipts and transfers alike, in
// the table's order, or in a column's at a title click), each with its date, kind,
// counterpart and total; typing a number goes to its header, and "Найти" to the first header
// of the date beside it. Then the total in words of the current one, and its two documents: the
// waybill ("Просмотр/Печать", TNakladna) and the price tags ("Ценники", TCenniki), each
// previewed modally for the current header's number. Opened modally from the warehouse
// screen; the header table is open while the screen is shown.
class TfmdokPrix : public QDialog
{
    Q_OBJECT
public:
    explicit TfmdokPrix(QWidget *parent = nullptr);
    ~TfmdokPrix() override;

    Table *Table1; // nakladna.db

    QLabel *Label1;          // "№ накладной"
    DBGrid *DBGrid1;         // the headers: Nnak, Data, Tip (as a word), Prim, their total
    QLabel *Label2;          // "Сумма"
    DBEdit *DBEdit1;         // Sumstr, read-only
    QLabel *Label3;          // "Дата"
    DatePicker *DateFind;    // the date searched for (today at first)
    QPushButton *ButtonFind; // "Найти"
    QPushButton *Button1;    // "Просмотр/Печать"
    QPushButton *Button2;    // "Ценники"

    // The current header's number as text; empty when there is no header.
    QString chosenNumber() const;

public Q_SLOTS:
    void Button1Click();
    void Button2Click();
    void ButtonFindClick();

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormActivate();
};

} // namespace kadrix
