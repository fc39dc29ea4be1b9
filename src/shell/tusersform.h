#pragma once

#include "core/engine/dataset.h"

#include <QDialog>
#include <QPointer>
#include <QVariant>

#include <functional>

class QPushButton;

namespace kadrix {

class DBGrid;
class DBNavigator;
class UnsavedEdits;

// The users editor: users.DB in the grid DBGUser, through the sign-in screen's table object
// TableUsers, which the caller opens before showing. OK posts a pending change (a new row
// nobody typed into is dropped); Cancel drops it, Escape and the title bar ask "Сохранить
// изменения?" first when the row was typed into; the table is closed on every way out. A new
// row starts in the first column.
//
// The password cell shows nothing of the stored verifier and draws typed characters as stars;
// a typed password is asked for once more (the dialog "PasswordRepeat"; a different or no
// repetition is refused with a message and the cell keeps the text) and turned into its
// verifier at once, so the password itself never reaches the row. A row posted without a
// typed password keeps its verifier. A new user needs a password, and a typed password has at
// least 8 characters and is not the user's name, for operators as for administrators; a weak
// password stored before keeps working until it is changed.
//
// While the editor is shown, posting a row through it completes and checks it: an empty
// Dopusk is stored as false, an empty UserType as "U", an empty UserId as the next free
// number; a row without a name, of another type than "A"/"U", or with a number another user
// has is refused, and so is a last working day typed in after today (the sign-in would take
// it for a clock set back and withdraw the user's access). So is every change that would
// leave no administrator with access, or that takes the signed-in administrator's own access
// or rights away, and deleting the last administrator with access or one's own row. A refusal
// raises the engine's error with its message: the row stays in edit (or is not deleted).
class TUsersForm : public QDialog
{
    Q_OBJECT
public:
    explicit TUsersForm(QWidget *parent = nullptr);
    ~TUsersForm() override;

    // The users table object; by default the sign-in screen's TableUsers.
    void setTable(kadrix::Table *users);
    kadrix::Table *table() const { return m_table; }

    DBGrid *DBGUser;
    DBNavigator *DBNavigator1;
    QPushButton *bbOk;
    QPushButton *bbCancel;

public Q_SLOTS:
    void bbOkClick();
    void bbCancelClick();
    void done(int result) override; // every way out runs FormClose
    // Escape and the title bar: with a row typed into, asks whether to store it first.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void FormClose();
    void setPassword(const QString &typed);
    void onStateChanged();
    void checkPost(Dataset &users);
    void checkDelete(Dataset &users);
    int activeAdministrators() const; // stored rows of type "A" with access

    QPointer<kadrix::Table> m_table;
    UnsavedEdits *m_unsaved = nullptr;
    // The row as it was when its edit began (nothing for a new row).
    bool m_originalKnown = false;
    QVariant m_originalUserId;
    bool m_originalActiveAdmin = false;
    QString m_originalType; // users.UserType as read ("" for a new row)
    QDate m_originalLastdate;
    QVariant m_originalKodfil;
    int m_typedLength = 0;   // stars shown for a password typed into the row being edited
    QString m_typedPassword; // that password, until the row is posted or dropped (rules check)
    bool m_hooked = false;
    std::function<void(Dataset &)> m_prevBeforePost;
    std::function<void(Dataset &)> m_prevBeforeDelete;
    std::function<void(Dataset &, Dataset::Write)> m_prevWhileWriting;
};

} // namespace kadrix
