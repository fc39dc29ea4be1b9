#pragma once

#include <QString>

namespace kadrix {

// Password verifiers for users.Passw: libsodium's Argon2id string (salted, self-describing).
// The password itself is never stored.
namespace Password {

QString hash(const QString &password);
// True when the verifier accepts the password; false for an empty or malformed verifier.
bool verify(const QString &verifier, const QString &password);

// An administrator's password has at least AdminMinimumLength characters and is not the user
// name (in any letter case). Returns the refusal to show, or an empty text when it may be used.
constexpr int AdminMinimumLength = 8;
QString adminPasswordProblem(const QString &userName, const QString &password);

} // namespace Password

} // namespace kadrix
