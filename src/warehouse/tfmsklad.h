#pragma once

#include <QDialog>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

namespace kadrix {

class DBGrid;
class DatePicker;
class Query;
class Table;

// The warehouse screen "Склад": the stock (one row per goods card, in the order of the index
// skladart), the movements of one kind and period, and the hub from which goods cards, the
// waybills, their documents and the exchange with the accounting system are opened. It opens
// maximised and modally.
//
// It owns the two table objects through which the rest of the program touches the warehouse,
// found by name as children of this screen: the stock table TSklad (sklad.DB) and the history
// table THiss (hissklad.DB). Both are open from the screen's activation until it closes,
// whichever way it is left; the waybill screens work through them while they are open, and the
// screens that only append history rows open THiss themselves, append and close it again.
//
// Rights: an ordinary user ("U") sees the stock read-only and never the purchase price; the
// administrator ("A") may edit any card in place (no history is written for that) and is warned
// in Label6. The chosen kind of movement and the purchase-price check box keep their state
// between openings; the period returns to today at each opening.
class TfmSklad : public QDialog
{
    Q_OBJECT
public:
    explicit TfmSklad(QWidget *parent = nullptr);
    ~TfmSklad() override;

    // The shared table objects.
    Table *TSklad;
    Table *THiss;
    Query *Query1; // the history query: parameters kod, d1, d2

    // Controls, named as on the screen.
    QMenuBar *mmSklad;
    QLabel *Label6;       // the administrator's warning
    QLabel *Label4;       // "Склад /остатки/"
    DBGrid *DBGrid1;      // the stock
    QCheckBox *cbPok;     // "Цена покупки": the purchase-price column
    QLabel *Label5;       // "Операции"
    DBGrid *DBGrid3;      // the movements found
    DatePicker *DTP1;     // period from
    DatePicker *DTP2;     // period to
    QGroupBox *rgOper;    // kind of movement, one radio button per item
    QPushButton *bbSel;   // "Выбрать"
    QPushButton *bbPrint; // "Печать" (no action)
    QPushButton *BBOk;
    QPushButton *BBCanc; // "Отменить"
    QMenu *PopupMenu1;   // of the stock grid: "Приход", "Расход"

    // Items of mmSklad: N1 "&Новый товар", N2 "&Приход", N3 the transfer, N4 "Документы" with
    // N5 "Накладная и ценники" and N6 "Остатки по складу на дату", N7 "Интерфейс с 1С" with
    // N8 "Приём данных" and N9 "Передача данных", N10 "Вы&ход". Pop-up: N11, N12.
    QAction *N1, *N2, *N3, *N5, *N6, *N8, *N9, *N10, *N11, *N12;

    // The chosen item of "Операции", which is the movement kind it selects; -1 for none.
    int rgOperItemIndex() const;
    void setRgOperItemIndex(int index);
    static QStringList operationItems();

    // The history query's text, line by line; the second lists the movements of every kind
    // (the item "Все", which no movement carries as its kind).
    static QStringList historySql();
    static QStringList historySqlAll();

public Q_SLOTS:
    void cbPokClick();
    void bbSelClick();
    void BBOkClick();
    void BBCancClick();
    void N1Click();  // the goods card
    void N2Click();  // the receipt waybill
    void N3Click();  // the transfer waybill
    void N5Click();  // waybill documents
    void N6Click();  // stock at a date
    void N8Click();  // import
    void N9Click();  // export
    void N10Click(); // exit

protected:
    void showEvent(QShowEvent *event) override;

public:
    void done(int result) override; // every way out closes both tables

private:
    void FormActivate();
    void FormClose();
    void openScreen(const QString &name);
    void openScreen(QWidget *screen);
    void updateCommands();

    QButtonGroup *m_operations;
    QString m_editedKart; // the stored code of the card being edited
};

} // namespace kadrix
