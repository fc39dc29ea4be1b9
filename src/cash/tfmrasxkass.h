#pragma once

#include <QDialog>

class QPushButton;

namespace kadrix {

class DBEdit;
class Table;

// "Расход кассы", the entry of one cash expense. Opening the screen opens rasxkass.db
// (Table1) and starts a new row at its end; the operator types the amount "Сумма" (DBEdit1,
// edited "0.00") and the comment (DBEdit2). Button1 "Записать" stamps the row with today's
// date and the signed-in user's full name (cut to the 20 characters the field holds), posts
// it and closes the table and the screen. Button2 "Отменить", Escape or the title bar drop
// the new row.
//
// An amount that is not a number gets the conversion message, and an empty, zero or negative
// amount a warning; the row stays in insert state for correction and nothing is stored until
// a post succeeds. The comment may stay empty. An engine error on posting is shown and the screen
// stays.
class TfmRasxKass : public QDialog
{
    Q_OBJECT
public:
    explicit TfmRasxKass(QWidget *parent = nullptr);
    ~TfmRasxKass() override;

    static QString caption(); // "Расход кассы"

    Table *Table1;        // rasxkass.db
    DBEdit *DBEdit1;      // Summa
    DBEdit *DBEdit2;      // Comment
    QPushButton *Button1; // "Записать"
    QPushButton *Button2; // "Отменить"

public Q_SLOTS:
    void FormActivate();
    void Button1Click();
    void Button2Click();
    void done(int result) override; // every way out runs FormClose

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormClose();
};

} // namespace kadrix
