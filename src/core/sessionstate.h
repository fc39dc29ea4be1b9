#pragma once

#include <QString>

namespace kadrix {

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

    // The session of this run.
    static SessionState &current();
    // Back to the empty state (start-up, and tests between cases).
    static void clear();
};

} // namespace kadrix
