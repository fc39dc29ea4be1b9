#pragma once

#include <QString>

namespace kadrix {

// What a server database is, asked over the open connection before the program works on it
// (the server counterpart of DatabaseFile). Both only read; a database refused is left as it
// was. address names the database in the messages.
namespace ServerStore {

// Accepts a database of this program at the schema version the program knows. Raises Error
// in plain words for an empty database (made with `kadrix init`), one of another program,
// and one of a newer or an older version.
void recognise(const QString &address);

// Accepts a database without any table, where a new store may be made. Raises Error for one
// with tables: of this program, of a newer version of it, or of another program.
void requireEmpty(const QString &address);

} // namespace ServerStore

} // namespace kadrix
