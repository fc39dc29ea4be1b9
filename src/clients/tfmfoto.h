#pragma once

#include <QDialog>

#include "clients/photoorder.h"

class QLabel;
class QPushButton;

namespace kadrix {

class DBCheckBox;
class DBEdit;
class DBLookupComboBox;
class Query;
class Table;

// "Печать фотографий": records the prints of the workspace's current photo order (the
// workspace opens it only for an unpaid order).
//
// Opening puts the order row of the workspace's TFoto in edit and notes the prints it already
// holds and the films to charge (the order's own client's free films). Choosing a tariff or a
// discount, leaving a count field and moving onto "Записать" reprice the order. "Записать"
// asks "Вы уверены?", refuses counts that cannot be stored, and completes the order through
// CompletePhotoOrder (one transaction: the order, its client's counters and prepayment, the
// thousand-print gift, counter.db and the passport paper). After the commit it re-reads the
// workspace's tables, shows the warnings due, opens the gifts screen for the order and closes.
// Cancel or closing the window drops the changes; a failed save shows the engine's message and
// keeps the screen open with what was typed.
class Tfmfoto : public QDialog
{
    Q_OBJECT
public:
    explicit Tfmfoto(QWidget *parent = nullptr);
    ~Tfmfoto() override;

    // freeware.db, the clients due a gift for a thousand prints: the goods sale looks the gift
    // up through it. Opened only around such a look-up.
    Table *TFree() const { return m_tFree; }

public Q_SLOTS:
    void FormActivate();
    void Reprice();      // a tariff or discount chosen, a count left, "Записать" focused
    void Button1Click(); // "Записать"
    void BitBtn2Click(); // Cancel

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Table *orders() const;
    void unbind(); // the controls let go of the workspace's tables
    PrintCounts counts() const;

    Table *m_tTarif;
    Table *m_tBonus;
    Query *m_qKlient; // the order's own client: its name and free films
    Table *m_tFree;

    // Noted on opening.
    PrintCounts m_previous;
    QVariant m_previousKodtarif;
    int m_filmsToCharge = 0;

    QLabel *m_label8;
    DBLookupComboBox *m_comboKlient;
    DBEdit *m_dbEdit1;
    DBLookupComboBox *m_comboFoto;
    DBEdit *m_dbEdit5, *m_dbEdit6, *m_dbEdit7, *m_dbEdit8, *m_dbEdit9;
    DBEdit *m_dbEdit10;
    DBLookupComboBox *m_comboBonus;
    DBCheckBox *m_checkFree, *m_checkBeznal, *m_checkRealis, *m_checkOplata;
    DBEdit *m_dbEdit4;
    DBEdit *m_dbEdit2, *m_dbEdit3;
    DBEdit *m_dbEdit11;
    QPushButton *m_button1;
    QPushButton *m_bitBtn2;
};

} // namespace kadrix
