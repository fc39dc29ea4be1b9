#pragma once

#include <QString>

namespace kadrix {

// Password verifiers for users.Passw: libsodium's Argon2id string (salted, self-describing).
// The password itself is never stored.
namespace Password {

QString hash(const QString &password);
// True when the verifier accepts the password; false for an empty or malformed verifier.
bool verify(const QString &verifier, const QString &password);
// Runs one verification of the same cost as verify() on a stored verifier, against one that
// no password matches; always false. A sign-in for a name that does not exist calls it, so
// that the time of the answer does not tell which names exist.
bool verifyNone(const QString &password);
// The Argon2id verifications run so far by verify() and verifyNone() (malformed verifiers,
// refused without one, are not counted): shows which sign-ins paid for a verification.
quint64 verifications();

// An administrator's password has at least AdminMinimumLength characters and is not the user
// name (in any letter case). Returns the refusal to show, or an empty text when it may be used.
constexpr int AdminMinimumLength = 8;
QString adminPasswordProblem(const QString &userName, const QString &password);
// The same rule for every user's new password (at least 8 characters, not the name): empty
// when it holds, else the message saying why not.
QString passwordProblem(const QString &userName, const QString &password);

} // namespace Password

} // namespace kadrix
