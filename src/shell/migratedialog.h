#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kadrix {

// Asked from the first start: the move of a shop from the old program's folder of tables into
// the new database file (ParadoxMigration). The operator gives the folder, the administrator
// of the old users.DB with their new password (twice) and the table password of the protected
// tables (the settings' at first). OK runs the move, showing each table's line and a progress
// bar; when it is refused, its findings are listed, a message says so and the dialog stays
// (nothing is made at the database's path). On success the new database is left open and the
// dialog accepted: adminName() and adminPassword() then sign the administrator in.
class MigrateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MigrateDialog(const QString &databasePath, QWidget *parent = nullptr);

    QString adminName() const;
    QString adminPassword() const;

public Q_SLOTS:
    void OkClick();
    void BrowseClick();

private:
    QString m_path;
    QLineEdit *m_folder;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLineEdit *m_password2;
    QLineEdit *m_tablePassword;
    QPlainTextEdit *m_lines;
    QProgressBar *m_progress;
    QPushButton *m_ok;
};

} // namespace kadrix
