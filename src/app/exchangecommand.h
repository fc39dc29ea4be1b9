#pragma once

#include "app/arguments.h"

#include <QString>
#include <QStringList>

namespace kadrix {

// The exchange with the accounting system for scheduled jobs, without a window:
//   kadrix import --database PATH --file DBF
//   kadrix export --database PATH --from DATE --to DATE [--folder DIR] [--create-templates]
// import fills the buffer and staging tables from a delivery file as "Обработка" does and
// prints how many lines; the lines are confirmed on the inflow screen. export writes
// tovar1c.DBF and foto1c.dbf into the folder (default: the exchange folder of the settings).
// Bad arguments exit with 2 and a message on standard error, a failed run with 1.
int importCommand(QStringList args);
int exportCommand(QStringList args);
CommandSpec importSpec();
CommandSpec exportSpec();

} // namespace kadrix
