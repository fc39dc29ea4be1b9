#pragma once

#include "cash/cashsums.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace kadrix {

class DatePicker;
class DBEdit;
class Query;

// "Деньги в кассе": the cash of one day. Opened from the client workspace's menu "Касса", it
// always starts at today; every change of the date picker DTP runs the seven queries for the
// new day and shows their sums in DBEdit1..DBEdit6 (DBEdit7, QBack, is never visible), then
// the gross takings in Label14 and the money that should be in the box in Label11. Both read
// "0,00" until the first computation. Only reads. An engine error is shown in the standard
// error box and the results keep their previous text.
//
// Button1 "Печать" prints the day close (TfmShowKassLayout) for the picker's day in the
// preview window, after computing the day afresh so that screen and paper agree.
class TfmShowKass : public QDialog
{
    Q_OBJECT
public:
    explicit TfmShowKass(QWidget *parent = nullptr);
    ~TfmShowKass() override;

    static QString caption(); // "Деньги в кассе"

    DatePicker *DTP;
    Query *QKassaFoto;
    Query *QKassaProd;
    Query *QKassaRasx;
    Query *QFotoAvans;
    Query *QProdAvans;
    Query *QKassaVozv;
    Query *QBack;
    DBEdit *DBEdit1;      // QKassaFoto
    DBEdit *DBEdit2;      // QKassaProd
    DBEdit *DBEdit3;      // QKassaRasx
    DBEdit *DBEdit4;      // QFotoAvans
    DBEdit *DBEdit5;      // QProdAvans
    DBEdit *DBEdit6;      // QKassaVozv
    DBEdit *DBEdit7;      // QBack, hidden
    QLabel *Label14;      // gross takings
    QLabel *Label11;      // money in the cash box
    QPushButton *Button1; // print the day close

    // The sums of the last computation that succeeded.
    const CashSums &sums() const { return m_sums; }

public Q_SLOTS:
    void FormActivate();
    void DTPChange();
    void Button1Click();
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Runs the seven queries for the day and shows the results; false on an engine error
    // (shown), the results then keep their text.
    bool compute();
    std::array<Query *, CashQueryCount> queries() const;

    CashSums m_sums;
};

} // namespace kadrix
