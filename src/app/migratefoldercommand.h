#pragma once

#include "app/arguments.h"

#include <QString>

namespace kadrix {

// kadrix migrate --from DIR --to TARGET --admin NAME [--table-password-file FILE]
//                [--report FILE]
// Moves a shop from the old program's folder of Paradox tables into a new file or an empty
// server database (ParadoxMigration); the administrator's new password is one line of
// standard input. Prints a line per table, and each finding on standard error; --report
// writes every finding as CSV. Exit 0 when all is moved and agrees, 1 when refused (nothing
// made at TARGET), 2 for bad arguments. Takes the arguments migrate parsed.
int migrateFolderCommand(const Arguments &a);
// The lines migrate's usage says of it.
QString migrateFolderUsage();

} // namespace kadrix
