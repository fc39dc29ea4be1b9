#pragma once

#include <QDialog>
#include <QHash>
#include <QVariant>
#include <QVector>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;

namespace kadrix {

class DBGrid;
class Table;
class UnsavedEdits;

// The client workspace "Работа с клиентами": the client list, and below it every photo order
// and goods sale, and the hub from which every client operation starts.
//
// The screen is created once and lives for the whole run. Creating it opens the tariff and
// discount tables (Tformat, Tbonus), which stay open; showing it opens the client, photo-order
// and sale tables, and closing it in any way closes them again (closing drops an edit that was
// not posted; only "OK" posts). What the operator set is kept between openings: the search
// text, the filter choice, the client-filter and prepayment ticks, the tables' filters and the
// current client, order and sale.
//
// The hub: the screens that act on a client, an order or a sale (new client, photo order,
// photo printing, goods sale, the settlement actions, the type picker) work on this screen's
// tables directly while it is shown: the current rows of TKlient(), TFoto() and TProd() are
// the client, the order and the sale they act on. A command whose screen is not part of the
// program is present and disabled; the grid commands that are actions rather than screens
// (payment, goods return, the invoice commands) are disabled until their handler is installed
// with setAction().
//
// The client list keeps the shop's data whole: the code column is never editable (orders and
// sales name the client by it), a negative film or print count is refused on posting, and
// "Удалить" refuses a client who has orders or sales, saying how many. The search text finds
// a client by name, or by telephone when it begins with a digit; a photo order ticket's barcode
// scanned into it (the order's operation number, then Enter) makes that order and its client
// current. The grid menus print the current order's ticket and the current sale's receipt.
//
// Engine errors are shown in the standard error box and stop the command at that step.
class TfmKlient : public QDialog
{
    Q_OBJECT
public:
    explicit TfmKlient(QWidget *parent = nullptr);
    ~TfmKlient() override;

    // The workspace of this run (the screen named "TfmKlient"); nullptr when there is none.
    static TfmKlient *workspace();

    // The shared tables. Open while the screen is shown.
    Table *TKlient() const { return m_tKlient; } // klient.DB by the Klname index
    Table *TFoto() const { return m_tFoto; }     // hisfoto.DB, all rows, own order
    Table *TProd() const { return m_tProd; }     // prosklad.DB, all rows, own order
    Table *Tformat() const { return m_tformat; } // ttfoto.db, always open
    Table *Tbonus() const { return m_tbonus; }   // bonus.DB, always open
    Table *Table3() const { return m_table3; }   // naklvozv.DB, opened by the goods return

    // The action of a grid menu command that is not a screen: "PFOplata" (pay the current
    // photo order), "PPOplata" (pay the current sale), "PPVozvrat" (return the current sale),
    // and the invoice commands "NAccMake", "NAccPrint" (also Button6), "NAccPay", "PFPrint",
    // "PPPrint" (invoiceactions.h, installed by the screen itself).
    // The item is enabled once it has an action (subject to the grid menu's rules); an empty
    // action disables it again. Unknown names raise Error.
    void setAction(const QString &itemName, std::function<void()> action);

public Q_SLOTS:
    void FormActivate();
    void Edit1Change();    // search as the text changes
    void Button1Click();   // "Поиск" (hidden): the same search
    void CheckBox1Click(); // "Фильтр по клиенту": the filter procedure
    void CBFilterChange(); // filter list: the filter procedure
    void CBAvansClick(); // "Сумма предоплаты": shows or hides the prepayment column
    void Button4Click(); // "Удалить"
    void Button2Click(); // "OK"
    void BBCancClick();  // "Отменить"
    void NExitClick();   // "Вы&ход"
    void BitBtn1Click(); // "Задолженность"
    void Button7Click(); // "Сменить тип клиента"
    void Button3Click(); // "Заказ фото"
    void Button5Click(); // "Продажа товара"
    void Button6Click(); // "Печать счёта": the invoice of the current order or sale
    void NNewKlientClick(); // "&Новый клиент"
    void PFZapisClick();    // "Записать" on the photo grid
    void PopupFotoPopup();  // the photo grid's menu opens
    void PopupProdPopup();  // the goods grid's menu opens
    void PFKvitClick(); // "Печать квитанции" on the photo grid: the current order's ticket
    void PPChekClick(); // "Печать чека" on the goods grid: the current sale's receipt

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    void done(int result) override;
    // Escape, the title bar and "Выход": with a client row typed into, asks "Сохранить
    // изменения?" first (Yes posts it as "OK" would; No drops it as "Отменить" does).
    void reject() override;

private:
    void buildTables();
    void buildControls();
    QMenuBar *buildMenu();
    void applyFilter();
    void showOperation(); // after a screen's operation: the client's counters read again
    void followFilters(); // the filter list names no filter that was switched off
    void applyRights();
    void updateCommands();
    void openTables();
    void closeTables();
    void rememberCurrentRows();
    void restoreCurrentRows();
    bool enterKey(QWidget *target);
    bool findScannedOrder(); // Enter in the search field: a ticket's number finds its order
    void openScreen(const QString &name);
    void openScreen(QWidget *screen);
    QAction *actionNamed(const QString &name) const;

    Table *m_tKlient;
    Table *m_tFoto;
    Table *m_tProd;
    Table *m_tformat;
    Table *m_tbonus;
    Table *m_table3;
    UnsavedEdits *m_unsaved = nullptr;
    Table *m_tTovar; // sklad.DB: goods names of the sale list

    QLabel *m_label2;
    QLineEdit *m_edit1;
    QPushButton *m_button1;
    QPushButton *m_button7;
    QCheckBox *m_checkBox1;
    QLabel *m_label7;
    QPushButton *m_button4;
    DBGrid *m_dbGrid1;
    QCheckBox *m_cbAvans;
    QPushButton *m_bitBtn1;
    QPushButton *m_button6;
    QPushButton *m_button3;
    QPushButton *m_button5;
    QTabWidget *m_pageControl;
    DBGrid *m_dbGrid2;
    DBGrid *m_dbGrid3;
    QComboBox *m_cbFilter;
    QPushButton *m_button2;
    QPushButton *m_bbCanc;
    QMenu *m_popupKlient;
    QMenu *m_popupFoto;
    QMenu *m_popupProd;

    // Commands that open a screen: enabled while the screen is part of the program.
    struct ScreenCommand
    {
        QObject *control;               // a QAction or a button
        QString screen;                 // a screen of the clients, by name
        QWidget *(*linked)() = nullptr; // or a screen of another subsystem (clientslinks.h)
    };
    QVector<ScreenCommand> m_screenCommands;
    QHash<QString, std::function<void()>> m_actions; // by menu item name

    // The current rows while the tables are closed: position and key (fields given below).
    struct SavedRow
    {
        int pos = -1;
        QVariantList key;
    };
    SavedRow m_savedKlient; // Kodkl
    SavedRow m_savedFoto;   // Ko
    SavedRow m_savedProd;   // Ko, Kart
};

} // namespace kadrix
