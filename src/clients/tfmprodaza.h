#pragma once

#include "clients/sale.h"

#include <QDialog>
#include <QVariant>
#include <QVector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kadrix {

class DBCheckBox;
class DBEdit;
class DBLookupComboBox;
class Query;
class Table;

// "Продажа товара": sells one goods item from stock to the workspace's current client.
//
// Opening appends the sale row to the workspace's sale table (TProd, its filter switched off)
// with the defaults of the client: the discount of the client's type, the client's prepayment
// as the advance, quantity 1, today and the time of opening. The controls edit that row in
// place; the goods are chosen by code (ComboKart) or by name (ComboSklad), the two lists kept
// in step, and the chosen card is the current row of TSklad (stock and price shown). Choosing
// goods, a discount, leaving the quantity or the advance, and "Сохранить" gaining the focus
// price the sale; a quantity above the stock is refused and reset to 0.
//
// "Сохранить" checks the date against the sign-in day, the goods, the quantity and the advance,
// warns about a gift above the price limit, asks "Вы уверены?" and then records the sale whole
// with RecordSale() (sale.h): nothing is written before the operation commits, and an engine
// error leaves everything as it was with the screen open. Afterwards the workspace's sale list
// stands on the new sale and its lists show the changed client and stock as they are next read.
// Cancel or closing the window drops the row.
//
// Several goods in one sale: "Добавить в чек" (ButtonAdd) takes the line as it stands (checked
// and priced as a sale is, the stock counted with the lines of the same card already taken)
// into the receipt's list GridChek and starts the next line; "Убрать из чека" (ButtonDel) takes
// the chosen line out. "Сохранить" then records the list and the line being typed, if it has
// goods, as one receipt with RecordSales(): the prepayment is the screen's "Аванс", used once in
// line order. With no lines taken, the screen sells the one line as a sale always was. The gift
// for 1000 photos is a receipt of its own.
//
// A goods code typed into ComboKart and Enter (as a scanner sends it) picks the card with exactly
// that code; an unknown code is told and the field keeps the focus for the next try. After a
// sale is stored, the receipt is offered for printing (CounterPrint::offerChek).
//
// Creating the screen also gives the workspace its settlement commands (settlementactions.h):
// the sale screen is where the goods a return puts back come from.
class TfmProdaza : public QDialog
{
    Q_OBJECT
public:
    explicit TfmProdaza(QWidget *parent = nullptr);
    ~TfmProdaza() override;

    Table *TSklad() const { return m_tSklad; }         // sklad.DB by indname: the goods by name
    Table *TSkladKart() const { return m_tSkladKart; } // sklad.DB by code: the code list
    Table *Tbonus() const { return m_tbonus; }         // bonus.DB

public Q_SLOTS:
    void FormActivate();
    void ComboKartClick();                      // goods chosen by code
    void ComboSkladClick();                     // goods chosen by name
    void DBEdit7Exit();                         // quantity left
    void ComboBonusClick();                     // discount chosen
    void DBEdit6Exit();                         // advance left
    void Button1Enter();                        // "Сохранить" gains the focus
    void Button1Click();                        // "Сохранить"
    void CBFreeClick();                         // "Подарок за 1000 фото"
    void BitBtn2Click();                        // Cancel
    void ButtonAddClick();                      // "Добавить в чек"
    void ButtonDelClick();                      // "Убрать из чека"
    void ComboKartUnknown(const QString &code); // Enter after a code no card has

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Table *sales() const;
    void bindSale(Table *prod);
    bool stockExceeded();
    int listed(const QString &kart) const; // the quantity of the card already in the receipt
    bool currentLine(SaleInput &input, double &linePrice); // the line typed, checked, priced
    void clearLines();
    void showLines();
    bool price(bool checkStock);
    void goodsChosen();
    void syncCard();
    void setGiftFilter(bool on);

    Table *m_tSklad;
    Table *m_tSkladKart;
    Table *m_tbonus;
    Table *m_ttypekl;
    Query *m_qKlient;

    DBLookupComboBox *m_comboKlient;
    DBLookupComboBox *m_comboKart;
    DBLookupComboBox *m_comboSklad;
    DBEdit *m_dbEdit1;
    DBEdit *m_dbEdit4;
    DBEdit *m_dbEdit7;
    DBLookupComboBox *m_comboBonus;
    DBEdit *m_dbEdit6;
    DBEdit *m_dbEdit5;
    DBCheckBox *m_checkFree;
    DBCheckBox *m_checkBeznal;
    DBCheckBox *m_checkRealis;
    DBCheckBox *m_checkOplata;
    QCheckBox *m_cbFree;
    DBEdit *m_dbEdit2;
    DBEdit *m_dbEdit3;
    QPushButton *m_button1;
    QPushButton *m_bitBtn2;
    QPushButton *m_buttonAdd;
    QPushButton *m_buttonDel;
    QTableWidget *m_gridChek;
    QLabel *m_labelChek;

    struct ChekLine
    {
        SaleInput input;
        QString art;
        double cena = 0;
        double price = 0; // kol × cena less the discount
    };
    QVector<ChekLine> m_lines; // the receipt's lines taken so far

    double m_giftLimit = 0;
    bool m_refused = false; // the last pricing refused the quantity: the next click is skipped
    bool m_closing = false;
};

} // namespace kadrix
