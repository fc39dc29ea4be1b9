#pragma once

#include <QDate>
#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kadrix {

// "Обзор": the owner's overview (TObzor) of a month (RBMonth "За месяц", the month CBMonth
// of the year SEYear) or of a year (RBYear "За год", SEYear). BtnShow "Показать" previews it
// modally; the screen stays open for the next period. Each showing starts at the current month.
class TfmObzor : public QDialog
{
    Q_OBJECT
public:
    explicit TfmObzor(QWidget *parent = nullptr);
    ~TfmObzor() override;

    // The period chosen: the whole month, or the whole year.
    QDate firstDate() const;
    QDate lastDate() const;

public Q_SLOTS:
    void FormActivate();
    void KindClick();
    void BtnShowClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QRadioButton *m_month, *m_year;
    QComboBox *m_monthBox;
    QSpinBox *m_yearBox;
    QPushButton *m_show;
};

} // namespace kadrix
