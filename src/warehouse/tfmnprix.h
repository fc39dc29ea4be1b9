#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kadrix {

class DBEdit;
class Table;

// The goods card "Новый товар": a new row of sklad.DB on its own table object, with no stock
// (Kol 0, the quantity edit is disabled), today's date and no purchase price; stock arrives on
// it only through a receipt waybill or an import.
//
// "Записать" stores the card when name, unit, quantity, selling price and sum are all filled
// in, and closes; with one of them empty it warns once, drops the card and closes. A code that
// is empty or already used by another card is refused with a message and the screen stays open
// for a correction (two cards with one code would split the stock of one article). The Cancel
// button, and closing the screen any other way, drop an unstored card.
class Tfmnprix : public QDialog
{
    Q_OBJECT
public:
    explicit Tfmnprix(QWidget *parent = nullptr);
    ~Tfmnprix() override;

    Table *Table1; // the card's own table object on sklad.DB

    QLabel *Label1; // "Новый товар", green
    DBEdit *EditKart;
    DBEdit *EditArt;
    DBEdit *EditEdizm;
    DBEdit *EditKol; // disabled
    DBEdit *EditCena_pro;
    DBEdit *EditSumma;
    DBEdit *EditData;
    QPushButton *Button1; // "Записать"
    QPushButton *BitBtn2; // Cancel

public Q_SLOTS:
    void Button1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    void done(int result) override;

private:
    void FormShow();
    void EditSummaEnter();
    QString codeProblem();
};

} // namespace kadrix
