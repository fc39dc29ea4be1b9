#pragma once

#include <QString>

namespace kadrix {

// What a server database is, asked over the open connection before the program works on it
// (the server counterpart of DatabaseFile). Both only read; a database refused is left as it
// was. address names the database in the messages.
namespace ServerStore {

// Accepts a database of this program at the schema version the program knows, or at version
// 5 or later, which upgrade() brings up to date. Raises Error in plain words for an empty database
// (made with `kadrix init`), one of another program, and one of a newer or an older version.
void recognise(const QString &address);

// Brings a recognised older database up to date in one transaction (5 to 6: the session
// column of the working tables, with its index; 6 to 7: the receipt column; 7 to 8: the
// indexes of the sums), then gathers the planner's figures; nothing at the current version.
// Then makes again, in another, the indexes of a database made before they held their texts
// by code (Dialect::byCode); one that cannot be changed keeps them (logged). Writes.
void upgrade();

// Accepts a database without any table, where a new store may be made. Raises Error for one
// with tables: of this program, of a newer version of it, or of another program.
void requireEmpty(const QString &address);

} // namespace ServerStore

} // namespace kadrix
