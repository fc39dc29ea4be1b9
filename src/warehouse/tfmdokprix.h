#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kadrix {

class DBEdit;
class DBGrid;
class Table;

// "Приходные документы": the waybill headers (nakladna.db, receipts and transfers alike, in
// the table's order), the total in words of the current one, and its two documents: the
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

    QLabel *Label1;       // "№ накладной"
    DBGrid *DBGrid1;      // the headers, one column Nnak
    QLabel *Label2;       // "Сумма"
    DBEdit *DBEdit1;      // Sumstr, read-only
    QPushButton *Button1; // "Просмотр/Печать"
    QPushButton *Button2; // "Ценники"

    // The current header's number as text; empty when there is no header.
    QString chosenNumber() const;

public Q_SLOTS:
    void Button1Click();
    void Button2Click();

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormActivate();
};

} // namespace kadrix
