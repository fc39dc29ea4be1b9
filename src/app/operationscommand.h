#pragma once

#include "app/arguments.h"

#include <QString>
#include <QStringList>

namespace kadrix {

// Keeping a shop for years, from the command line:
//   kadrix backup --database PATH --to FILE
//   kadrix check [--database PATH]
//   kadrix restore-access [--database PATH] --user NAME      (password on standard input)
//   kadrix migrate --from FILE --to URL
// backup takes a consistent copy while workstations keep working and checks it; check runs
// SQLite's integrity check and the shop's own rules, printing each finding on a line (exit 0
// when all hold, 1 otherwise); restore-access lets a user locked out (a clock set back, an
// administrator who withdrew their own access) in again once their password is verified;
// migrate copies a shop from its file onto an empty server database (Migration), printing a
// line per table, exit 0 when every check agrees and 1 (nothing stored) otherwise.
// Bad arguments exit with 2 and a message on standard error, a failed run with 1.
int backupCommand(QStringList args);
int checkCommand(QStringList args);
int restoreAccessCommand(QStringList args);
int migrateCommand(QStringList args);
CommandSpec backupSpec();
CommandSpec checkSpec();
CommandSpec restoreAccessSpec();
CommandSpec migrateSpec();

} // namespace kadrix
