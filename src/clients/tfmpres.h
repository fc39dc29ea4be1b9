#pragma once

#include <QDialog>

class QPushButton;

namespace kadrix {

class DBGrid;
class Query;
class Table;

// "Подарки за печать фото": the gifts due for one completed photo order. The photo printing
// screen sets the order (setOrder) and opens it after every save.
//
// Each opening runs the gift query (Query1) for the order and refills podarok.db with its rows;
// the operator may change "Подарить" (0: not given). "Сделать подарок" asks "Вы уверены?",
// saves a pending grid edit, refuses quantities that cannot be stored, and issues the gifts
// through IssueGifts (one transaction), then closes. Closing without issuing issues nothing.
class TfmPres : public QDialog
{
    Q_OBJECT
public:
    explicit TfmPres(QWidget *parent = nullptr);
    ~TfmPres() override;

    // The order whose gifts are offered: its operation number (the query's parameter oper).
    void setOrder(int ko) { m_ko = ko; }
    int order() const { return m_ko; }

public Q_SLOTS:
    void FormActivate();
    void Button1Click(); // "Сделать подарок"

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_ko = 0;
    Query *m_query1;
    Table *m_tPodarok;
    DBGrid *m_dbGrid1;
    QPushButton *m_button1;
};

} // namespace kadrix
