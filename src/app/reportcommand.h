#pragma once

#include "app/arguments.h"

#include <QStringList>

namespace kadrix {

// The "report" command: prints a layout registered by class name to a PDF file, with no
// window and no display, and/or writes its detail lines as CSV and as an XLSX workbook (from
// the rows as they are read: no page is laid out for them).
//
//   kadrix report NAME [--database PATH] [--param NAME=VALUE]... [--title TEXT] --pdf FILE
//                 [--csv FILE] [--xlsx FILE]
//
// args are the words after "report". The database is --database PATH, else the configured
// one (Settings::databasePath()); it must exist. Each of the layout's parameters must be
// given once, as its type reads it (integers "12", dates "2024-03-01"). --title replaces
// the layout's report title. A file is written whole or not at all; an existing PDF is
// replaced, but the database itself and an existing file that is not a PDF are refused.
// FILE "-" is standard output (for one of them; the "Wrote" lines then go to stderr). An
// existing target that is not a regular file (a device such as /dev/null, a FIFO) is written
// into directly and never replaced; a socket or a folder is refused. A document layout
// (ReportEntry::document) whose key finds no row writes nothing and fails.
//
// Returns 0 when the files were written; 2 for bad arguments (an unknown layout, a missing,
// unknown, repeated or malformed parameter, a missing option value, a file that must not be
// overwritten); 1 when the run failed (no database, a failing query, a file that cannot be
// written, a document whose key finds no row). Every failure prints one line "kadrix: ..."
// on stderr. Creates a QGuiApplication on the offscreen platform when the process has no
// application object yet.
int reportCommand(const QStringList &args);

// What the command takes; its usage, and then the names of the layouts and their parameters.
CommandSpec reportSpec();
QString reportUsage();
// The layouts and their parameters, as the usage lists them.
QString reportLayoutsText();

} // namespace kadrix
