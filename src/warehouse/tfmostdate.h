#pragma once

#include <QDialog>

class QPushButton;

namespace kadrix {

class DBGrid;
class DatePicker;
class Query;

// "fmOstDate": for the picked date, the rows of Qvibor (StockAtDate::sql) as they come: every
// goods card with its current stock, and per code the increases and decreases dated after the
// date, from which the stock at the end of that date follows (ostk - prix + rasx over a
// code's rows). The picker shows today each time the screen opens; "Показать" runs the query.
class TfmOstDate : public QDialog
{
    Q_OBJECT
public:
    explicit TfmOstDate(QWidget *parent = nullptr);
    ~TfmOstDate() override;

    Query *Qvibor; // parameters d1, d2: both the picked date

    DatePicker *DateOst;
    QPushButton *Button1; // "Показать"
    DBGrid *DBGrid1;      // columns kod, ostk, prix, rasx

public Q_SLOTS:
    void Button1Click();

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace kadrix
