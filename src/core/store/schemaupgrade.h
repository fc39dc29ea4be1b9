#pragma once

namespace kadrix {

// Brings the open database from an older schema version to Schema::Version, in one
// transaction: every row is kept with its row id, or nothing changes. From version 1 each
// table is built anew with the hidden row id and folded copies (its rows copied by rowid),
// its indexes over the copies instead of kfold(), and its triggers; the copies are filled.
// A table the file lacks is created. From version 2 the indexes added since are created;
// from versions 2 and 3 the journal table is added; from version 7 the indexes of the sums. The journal then starts with one row
// saying the file was upgraded. Raises Error (the file is then as it was).
namespace SchemaUpgrade {

void run(int fromVersion);

} // namespace SchemaUpgrade

} // namespace kadrix
