#pragma once

#include "reports/svodreport.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kadrix {

class DatePicker;

// "Форма сводного отчёта": the summary report for one day ("На дату", DateTimePicker3) or a
// period ("За период", DateTimePicker1 … DateTimePicker2), as three composite reports: goods
// (Button1), photos (Button2) and gifts (Button3). Each button previews its composite report
// modally and closes its queries after the preview. Every activation sets the three pickers
// to today; the radio group RG1 (buttons RG1_0, RG1_1) keeps its choice, none at first.
class TfmSvodRep : public QDialog
{
    Q_OBJECT
public:
    explicit TfmSvodRep(QWidget *parent = nullptr);
    ~TfmSvodRep() override;

    int itemIndex() const; // RG1's choice: 0, 1, or -1 before the first
    SvodReport &report(SvodReport::Kind kind) { return *m_reports[kind - 1]; }

    // The first and last dates the buttons use: DateTimePicker3 twice for "На дату", else
    // DateTimePicker1 and DateTimePicker2 (also before any choice).
    QDate firstDate() const;
    QDate lastDate() const;

public Q_SLOTS:
    void FormActivate();
    void RG1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void previewReport(SvodReport::Kind kind);

    QLabel *m_label1;
    QGroupBox *m_rg1;
    QButtonGroup *m_items;
    DatePicker *m_picker1, *m_picker2, *m_picker3;
    QPushButton *m_button1, *m_button2, *m_button3;
    std::unique_ptr<SvodReport> m_reports[3];
};

} // namespace kadrix
