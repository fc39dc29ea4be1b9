#pragma once

#include <QString>

namespace kadrix {

// Where a server store is: the `[database] url=` setting or `--database` given as
// postgresql://HOST[:PORT]/NAME?user=USER.
//
// The password is never part of it: the connection gives none, and libpq finds it by its own
// conventions (~/.pgpass, or the file PGPASSFILE names). A text with a password in it is
// refused, so a password cannot end up in the INI file or on a command line.
struct ServerAddress
{
    QString host;
    int port = 0; // 0: the server's default (5432)
    QString name; // the database
    QString user; // empty: libpq's default (the login name, or PGUSER)

    // Whether the text names a server rather than an SQLite file: it starts with a URL scheme
    // ("postgresql://", or another that parse() then refuses in plain words).
    static bool isUrl(const QString &text);
    // Reads a postgresql:// URL. Raises Error in plain words for another scheme, a missing
    // host or database name, a bad port, a password, or a parameter other than user.
    static ServerAddress parse(const QString &url);

    // The URL again, as the program shows it (no password: it has none).
    QString toString() const;
};

} // namespace kadrix
