#pragma once

#include <QDialog>

class QPushButton;

namespace kadrix {

class DBEdit;
class Table;

// "Новый клиент": adds one client to klient.DB with the next code (one above the highest, 1 in
// an empty table) and the defaults a new client starts with, then moves the workspace's client
// list onto it.
//
// The screen has its own klient.DB table object (Table1, in code order). Each opening starts a
// new row in insert state; "OK" stores it when a name was typed (a name of blanks counts) and
// otherwise warns and stores nothing; cancel or closing the window drops it. An engine error on
// storing (a code that is already taken) is shown and keeps the screen open with the row.
// A name another client has (in any letter case) is stored only when the operator confirms
// it, having seen the other client's telephone; otherwise the screen stays for another name.
class TfmNKlient : public QDialog
{
    Q_OBJECT
public:
    explicit TfmNKlient(QWidget *parent = nullptr);
    ~TfmNKlient() override;

    Table *table1() const { return m_table1; }

public Q_SLOTS:
    void FormActivate();
    void Button1Click(); // OK
    void BitBtn2Click(); // Cancel

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool confirmSameName(); // true: no other client has the name, or the operator said Yes
    Table *m_table1;
    DBEdit *m_editKodkl;
    DBEdit *m_editKlname;
    DBEdit *m_editDataobsl;
    DBEdit *m_bEditTel;
    QPushButton *m_button1;
    QPushButton *m_bitBtn2;
};

} // namespace kadrix
