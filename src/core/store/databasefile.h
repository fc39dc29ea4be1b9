#pragma once

#include <QString>

namespace kadrix {

// What a file on disk is, found without writing to it: before the program opens a file for
// good it must know the file is one of its databases, since opening for writing changes a
// file (a 0-byte file becomes a database, another program's file is switched to WAL mode).
namespace DatabaseFile {

struct Probe
{
    int version = 0;        // the schema version the file holds (1 .. Schema::Version)
    bool unstamped = false; // the version is read off the tables: a .dump restored by a tool
                            // keeps the schema but not PRAGMA user_version
};

// Reads the file's header and schema read-only: nothing is written to the file or beside it
// while no log (-wal) is there. Raises Error in plain words when the file is missing, is a
// folder or a device, cannot be read, is not an SQLite database, is damaged, is not a
// database of this program, or was written by a newer version of it.
Probe recognise(const QString &path);

// The text of a failed open of the file, in plain words: what SQLite's code means for the
// person who gave the file (no "disk I/O error").
QString openFailure(const QString &path, int sqliteCode, const QString &detail);

// Whether a read-only connection must take the file as immutable: no log is beside it and its
// folder cannot be written, so no writer can be at work on it and SQLite could not make the
// shared-memory file a reader of a WAL database needs.
bool readOnlyNeedsImmutable(const QString &path);

// The file: URI SQLite opens the path by, with the given query ("mode=ro&immutable=1").
QString uri(const QString &path, const QString &query);

} // namespace DatabaseFile

} // namespace kadrix
