#pragma once

#include <QDialog>

namespace kadrix {

class DBEdit;
class Query;

// "Задолженность по клиенту": what the workspace's current client still owes, as the totals
// of its unpaid goods sales (Query1, "SUM OF summa") and unpaid photo orders (Query2, "SUM OF
// cena"), each shown as the plain number the engine returns, blank when nothing is unpaid.
// Only reads. The queries run afresh at each opening and are closed when the window closes.
class TfmDolg : public QDialog
{
    Q_OBJECT
public:
    explicit TfmDolg(QWidget *parent = nullptr);
    ~TfmDolg() override;

    Query *query1() const { return m_query1; }
    Query *query2() const { return m_query2; }

public Q_SLOTS:
    void FormActivate();

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Query *m_query1;
    Query *m_query2;
    DBEdit *m_dbEdit1;
    DBEdit *m_dbEdit2;
    DBEdit *m_dbEdit3;
};

} // namespace kadrix
