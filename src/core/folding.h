#pragma once

namespace kadrix {

// Keeps the folded copies of case-insensitive text (Schema::foldColumn) true on the open
// connection.
//
// Soundness: the copies are written by the database itself, not by the code that writes the
// text. attach() creates temporary triggers, which live in this connection only (never in
// the file, so other tools need no function of the program), that fold the text after every
// INSERT and every UPDATE of the text or of its copy whose copy does not match: the table
// engine's writes, raw SQL through Database::exec ("INSERT INTO klient ..."), INSERT OR
// REPLACE and upserts alike. Rows written by other programs (a Null copy marks them, see
// Schema) get their copy when the program opens the file, and while it runs as soon as it
// notices another program's commit (Database::noticeOtherWriters).
namespace Folding {

// Creates the temporary triggers on the open connection (kfold() must be registered).
void attach();
// Folds the rows whose copy is Null while their text is not; returns how many.
int foldStale();

} // namespace Folding

} // namespace kadrix
