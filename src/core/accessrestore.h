#pragma once

#include <QString>

namespace kadrix {

// Access given back to a user locked out (access withdrawn in the users editor, or a clock
// set back), on the word of an administrator: the administrator's name and password open it,
// never the user's own. Over the open database.
namespace AccessRestore {

// Kind Access rows of the journal start so.
inline const QString RestoredText = QStringLiteral("Допуск восстановлен");
inline const QString RefusedText = QStringLiteral("Восстановление допуска отклонено");

struct Outcome
{
    bool restored = false;
    QString message; // why it was refused, for the person at the command line
    int waited = 0;  // seconds waited before the answer (refusals in a row)
};

// The refused attempts since access was last restored (journal rows of kind Access).
int refusalsInARow();
// The wait before the next attempt after that many refusals in a row: none while fewer than
// five, then 1 s, doubling with each further refusal, at most 5 minutes.
int delaySeconds(int refusals);

// Checks adminName and password against the administrators (one password verification
// whether the name is known or not, as the sign-in does, so the time of the answer does not
// tell which names exist), then sets userName's access on and its last sign-in date to today,
// with the journal row of who restored whom, in one transaction. An administrator must have
// access of their own, unless no administrator has (then one restores themselves or others:
// the shop is never locked out for good). A refusal changes no user and is journaled, with a
// name no administrator has kept only by its length (it may be a password). After five
// refusals in a row it first waits delaySeconds() (through Clock::wait). Raises Error when
// the database fails.
Outcome restore(const QString &adminName, const QString &password, const QString &userName);

} // namespace AccessRestore

} // namespace kadrix
