#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kadrix {

class Table;

// The sign-in screen, and the program's main window in the windowing sense: when it closes,
// the program ends (closed() tells start-up). It closes by its Cancel button (or Escape, or
// its title bar), or when the main window TTopForm closes it.
//
// A successful sign-in fills SessionState, hides this screen and shows TTopForm. A refused
// one shows its message and keeps the typed texts. Engine errors (users.DB missing or
// unreadable) are shown in the standard error box; the screen stays.
class TFormLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TFormLogin(QWidget *parent = nullptr);
    ~TFormLogin() override;

    // users.DB, closed between uses. The users editor works on this same table object: its
    // caller opens it, the editor closes it.
    Table *tableUsers() const { return m_tableUsers; }

    // What OK does without the screen around it: finds the user by name (any letter case)
    // and password and, when accepted, fills SessionState and stamps the last working day.
    // It runs one password verification whether or not the name exists, so the time of a
    // refusal does not tell which names exist. Raises Error for engine errors.
    // NoPassword: the name is a user's who has no password yet (moved from the old program,
    // which kept its own): the administrator must set one in the users editor first.
    enum class Outcome { NoMatch, Refused, Accepted, NoPassword };
    Outcome signIn(const QString &name, const QString &password);

    // The main window's "Сменить пользователя": the session is emptied (the run keeps its key),
    // the name and password cleared, and the screen shown to sign in as at start-up.
    void signInAgain();

public Q_SLOTS:
    void BitBtn1Click(); // OK: sign in
    void BitBtn2Click(); // Cancel: close, which ends the program

Q_SIGNALS:
    void closed();

protected:
    void reject() override; // Escape presses Cancel
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Table *m_tableUsers;
    QLineEdit *m_loginName;
    QLineEdit *m_loginPass;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    bool m_closing = false;
};

} // namespace kadrix
