#pragma once

#include <QStringList>

namespace kadrix {

// The figures the store's planner chooses its indexes by: how many rows each table holds and
// how many each value of an index matches. Without them SQLite guesses, and a day's sums of a
// cash desk walk the index of paid rows (nearly every row ever written) instead of the day's.
//
// An SQLite file keeps them in sqlite_stat1, written by ANALYZE; a server keeps its own
// (ANALYZE, and its autovacuum keeps them up to date as the tables grow).
namespace Statistics {

// Gathers the figures of every table of the open store (ANALYZE): for a new shop and after
// an upgrade. Takes about a second per million rows of the shop; it writes only the
// statistics, in the caller's transaction when one is open. Raises Error when the statement
// fails.
void gather();

// The look at every open of a file for work and at the first sign-in of a day: gathers
// again the figures of each table whose rows moved by more than a quarter (in number) since
// they were gathered, or that has rows and no figures (all of them in a file that has none).
// A shop grows by a small part a day, so on most days it analyses nothing, or only the small
// tables that changed. Returns the tables analysed. Nothing on a server (its autovacuum does
// this). Raises Error when a statement fails.
QStringList refresh();

} // namespace Statistics

} // namespace kadrix
