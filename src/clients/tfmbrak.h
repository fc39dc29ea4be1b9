#pragma once

#include <QDialog>

class QPushButton;

namespace kadrix {

class DBEdit;
class Table;

// "Брак": records spoilt prints of the four formats and spoilt sheets of passport photo paper.
//
// Each opening starts a new brak.db row (all counts 0) in the screen's own table TBrak, edited
// by the five count edits. "Записать" stores it whole with RecordDefect() (defect.h): the row
// dated today and, for spoilt paper, the paper card lowered with a Koper 4 movement under the
// photo order current in the workspace (an empty Ko when there is none). A paper code that no
// card has is told after the row is stored. "Отменить" and closing the window drop the row.
class TfmBrak : public QDialog
{
    Q_OBJECT
public:
    explicit TfmBrak(QWidget *parent = nullptr);
    ~TfmBrak() override;

    Table *TBrak() const { return m_tBrak; }

public Q_SLOTS:
    void FormActivate();
    void Button1Click(); // "Записать"
    void Button2Click(); // "Отменить"

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Table *m_tBrak;
    DBEdit *m_edits[5];
    QPushButton *m_button1;
    QPushButton *m_button2;
};

} // namespace kadrix
