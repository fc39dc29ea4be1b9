#pragma once

#include <QString>

namespace kadrix {

// A fresh session key: a random positive number, unique among the workstations and programs
// working on one shop at a time.
int NewSessionKey();

// Who is working in this run. Empty until a sign-in succeeds; the sign-in screen writes it
// once, and every other screen only reads it (the main window's status bar and menu rights,
// the workspaces' editing rights, the Userid and Kfil of recorded movements, the date test of
// the order and sale screens, the author of a cash expense). There is no sign-out: it stays as
// it is until the program ends.
struct SessionState
{
    QString LoginName;  // the sign-in name exactly as typed
    QString UserType;   // users.UserType: "A" administrator, "U" ordinary user
    QString Fio;        // users.Fio
    int UserId = 0;     // users.UserId
    int Kodfil = 0;     // users.Kodfil, the branch
    QString SignInDate; // users.Lastdate after the sign-in (the day of sign-in), short date text
    bool signedIn = false;
    // The key of this run's rows in the working tables (insklad, podarok, input: their
    // Sessionid): a screen sees, empties and confirms only the rows of its own session, so
    // two workstations, or a workstation and the command line, never touch each other's lines.
    int Session = NewSessionKey();

    // The session of this run.
    static SessionState &current();
    // Back to the empty state (start-up, and tests between cases), under a new session key.
    static void clear();
};

// The filter expression a table object on a working table shows this session's rows with
// ("Sessionid = N"); its new rows take the key in their afterInsert.
QString OwnRowsFilter();
// Deletes this session's rows of a working table ("insklad", "podarok", "input"), and no
// other session's.
void EmptyOwnRows(const QString &table);

// Ends this session's use of the working tables: deletes its rows of all three in one
// transaction. A session's rows are seen by no later session (each run has a key of its own),
// so the program calls this as it ends, and a session that ends so is certainly gone. Rows
// of a session that ended otherwise (a program killed, a machine lost) stay, unseen: nothing
// here can tell such a session from one still at work on another workstation. The
// command line's staged lines (StagedFor) are not the session's and stay for their operator.
// Raises Error when a statement fails; the rows are then as they were.
void EndSessionRows();

} // namespace kadrix
