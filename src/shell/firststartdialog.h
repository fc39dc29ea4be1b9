#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kadrix {

// Asked on the first start, when the configured database file does not exist: the first
// administrator's name and password (twice). OK creates the database with
// Database::create(path, name, password) and leaves it open; a refused entry (empty name or
// password, passwords that differ) or a failed creation is told in a message box and the
// dialog stays. Cancel creates nothing. "Перенести данные из старой программы..." makes the
// database from the old program's tables instead (MigrateDialog); accepted that way,
// migratedAdmin() and migratedPassword() name the administrator to sign in.
class FirstStartDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FirstStartDialog(const QString &databasePath, QWidget *parent = nullptr);

    QString migratedAdmin() const { return m_migratedAdmin; }
    QString migratedPassword() const { return m_migratedPassword; }

public Q_SLOTS:
    void OkClick();
    void MigrateClick();

private:
    QString m_path;
    QString m_migratedAdmin, m_migratedPassword;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLineEdit *m_password2;
};

} // namespace kadrix
