#pragma once

#include <QDialog>

#include <memory>

class QPushButton;

namespace kadrix {

class DatePicker;
class Query;
class Report;

// "Дата отчёта": the period of the photo output report Tfotorep, DateRep1 ("С") to DateRep2
// ("ПО"), both today's date when the screen is created and afterwards as last chosen.
// BitBtn1 "OK" (the default button) previews the report modally; the screen stays open for
// the next period and is closed with the window's close box.
class TfmDate : public QDialog
{
    Q_OBJECT
public:
    explicit TfmDate(QWidget *parent = nullptr);
    ~TfmDate() override;

    Query *Query1; // the report's queries, open only while the report is built
    Query *Query2;

public Q_SLOTS:
    void BitBtn1Click();

private:
    DatePicker *m_dateRep1, *m_dateRep2;
    QPushButton *m_bitBtn1;
    std::unique_ptr<Report> m_report;
};

} // namespace kadrix
