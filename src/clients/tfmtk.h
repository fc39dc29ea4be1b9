#pragma once

#include <QDialog>

class QPushButton;

namespace kadrix {

class DBLookupComboBox;
class Table;

// "Тип клиента": the type of the workspace's current client, picked from the names of
// typekl.db (Table1, open while the screen is shown). Picking a name puts the client row in
// edit with the type's code; OK posts it (an engine error is shown and keeps the screen), Cancel
// or closing the window drops the change.
class Tfmtk : public QDialog
{
    Q_OBJECT
public:
    explicit Tfmtk(QWidget *parent = nullptr);
    ~Tfmtk() override;

    Table *table1() const { return m_table1; }

public Q_SLOTS:
    void FormActivate();
    void BitBtn1Click(); // OK
    void BitBtn2Click(); // Cancel

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Table *clientTable() const;

    Table *m_table1;
    DBLookupComboBox *m_combo;
    QPushButton *m_bitBtn1;
    QPushButton *m_bitBtn2;
};

} // namespace kadrix
