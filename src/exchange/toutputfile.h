#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kadrix {

class DBGrid;
class DatePicker;
class Query;

// "Экспорт файлов": hands the operations of a period to the accounting system as the two dBase
// files tovar1c.DBF and foto1c.dbf of the exchange folder (fotodbase).
//
// Both dates are today each time the screen opens. "Передать" asks "Вы уверены?"; when a
// template file is missing it names it and offers to create the templates; then it writes
// both files (each whole or not at all), shows the period's photo orders (Query3) in the grid
// and says "Данные переданы успешно!". Errors are shown in the standard error box; the
// success message is not shown then.
class TOutputFile : public QDialog
{
    Q_OBJECT
public:
    explicit TOutputFile(QWidget *parent = nullptr);
    ~TOutputFile() override;

    Query *Query1() const { return m_query1; }
    Query *Query2() const { return m_query2; }
    Query *Query3() const { return m_query3; }

public Q_SLOTS:
    void FormShow();
    void Button1Click(); // "Передать"

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Query *m_query1;
    Query *m_query2;
    Query *m_query3;
    QLabel *m_label1;
    QLabel *m_label2;
    DatePicker *m_dtp1;
    DatePicker *m_dtp2;
    QPushButton *m_button1;
    DBGrid *m_dbGrid1;
};

} // namespace kadrix
