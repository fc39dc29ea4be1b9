#pragma once

#include "core/journal/journalfilter.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kadrix {

class DatePicker;
class DBGrid;
class Query;

// The operation journal ("Протокол", administrators only): the rows of a period, newest
// first, narrowed by user, kind and a text to search for; the number of rows and the sum of
// their amounts below the list; "Печать" previews the list as a report, which saves it as
// PDF or CSV. The journal is only read here.
class TfmJournal : public QDialog
{
    Q_OBJECT
public:
    explicit TfmJournal(QWidget *parent = nullptr);
    ~TfmJournal() override;

    // The filter the controls describe now.
    JournalFilter filter() const;
    // Shows the rows of filter() (the "Показать" button).
    void ButtonShowClick();
    void ButtonPrintClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void fillUsers();

    DatePicker *DateFrom;
    DatePicker *DateTo;
    QComboBox *UserBox;
    QComboBox *KindBox;
    QLineEdit *SearchEdit;
    QPushButton *ButtonShow;
    DBGrid *Grid;
    Query *Query1;
    QLabel *TotalLabel;
    QPushButton *ButtonPrint;
    QPushButton *ButtonClose;
};

} // namespace kadrix
