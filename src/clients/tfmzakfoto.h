#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kadrix {

class DBCheckBox;
class DBEdit;
class DBLookupComboBox;
class Query;
class Table;

// "Заказ печати": takes a client's films in. Opened from the workspace for its current client.
//
// Each opening switches the workspace's photo-order filter off and starts a new row in the
// workspace's TFoto (insert state) with the defaults and the tariff of the client's type; the
// controls edit that row. Leaving the films field prices the development (less the advance).
// "Записать" refuses a working day other than the day of sign-in and input that cannot be
// stored, then saves the order through SavePhotoOrder (one transaction), drops the insert,
// re-reads the workspace's tables with the new order current and closes. Cancel or closing the
// window drops the row; a failed save shows the engine's message and keeps what was typed.
class TfmzakFoto : public QDialog
{
    Q_OBJECT
public:
    explicit TfmzakFoto(QWidget *parent = nullptr);
    ~TfmzakFoto() override;

public Q_SLOTS:
    void FormActivate();
    void DBEdit1Exit();  // pricing
    void Button1Click(); // "Записать"
    void BitBtn2Click(); // Cancel

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Table *orders() const;
    void unbind(); // the controls let go of the workspace's tables
    Table *clients() const;
    void price();
    void dropRow();

    Table *m_tTypekl;
    Table *m_tTarif;
    Table *m_tBonus;
    Query *m_qKlient; // the order's client, for its name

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
