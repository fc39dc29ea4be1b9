#pragma once

#include "core/outputfile.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kadrix {

// Copies of the shop's database for safe keeping.
//
// A copy is taken page by page through SQLite's online backup from a read-only connection of
// its own, so workstations keep working meanwhile and the copy is one consistent moment of the
// database (a write by someone else during the copy makes SQLite start it again). The copy is
// written under a temporary name beside the target, checked with PRAGMA integrity_check, and
// only then renamed into place: a backup that is there is whole and sound.
namespace Backup {

// What a backup's target may be (OutputFile): a new file (never over an existing one, a
// device, a link, a name of SQLite's companions), readable by its owner alone.
OutputRules targetRules();

// Copies the database at source (one the program recognises as its own, DatabaseFile) into
// target by targetRules(). progress, when
// given, is told (pages done, pages in all) as the copy goes on. Raises Error with the reason
// (and leaves no file at target) on failure.
void copy(const QString &source, const QString &target,
          const std::function<void(int done, int total)> &progress = {});

// "ok" for a sound database file, else SQLite's findings, one per line. Opens the file
// read-only; raises Error when it cannot be opened at all.
QStringList integrityCheck(const QString &path);

// SQLite's quick check of the whole file, as integrityCheck() returns it: every page used
// once and as its b-tree says, the free list, NOT NULL and CHECK. It leaves out the indexes
// against their rows, the part that makes the whole check take many times as long: a damaged
// page is found, in one reading of the file.
QStringList quickCheck(const QString &path);

// Refuses, before a command writes into the file or prints from it, a file that is not one
// of the shop's databases (DatabaseFile::recognise) or that the quick check finds damaged:
// raises Error naming the file and the first findings. The file is only read.
void requireSound(const QString &path);

// How many daily copies are kept: the newest copy of each of the last `daily` days that have
// one, of the last `weekly` weeks (Monday to Sunday) and of the last `monthly` months; a copy
// may stand for all three. Space is bounded by daily + weekly + monthly copies.
struct Rotation
{
    int daily = 7;
    int weekly = 4;
    int monthly = 12;
    int copies() const { return daily + weekly + monthly; }
};

// Of the copies taken on the days given (in any order), the days of those the rotation keeps,
// newest first.
QList<QDate> keptDays(QList<QDate> days, const Rotation &rotation);

// The daily copies of a database: "<name>-YYYY-MM-DD.sqlite.gz" in the folder, the database
// file compressed with gzip. `gunzip -k foto-2026-03-15.sqlite.gz` gives the database file
// back beside it (foto-2026-03-15.sqlite), whole and checked as it was taken.
QString dailyName(const QString &database, const QDate &day);

struct DailyCopy
{
    QString made;        // the copy made, or empty when today's was already there
    QStringList removed; // copies the rotation let go (older uncompressed ones among them)
    // Not empty when the disk of the copies fills: the space left after this copy would not
    // hold the copies the rotation still keeps to come.
    QString warning;
};

// The bytes free for the owner on the disk that holds a folder, or -1 when unknown.
using FreeSpace = std::function<qint64(const QString &folder)>;

// Takes today's copy into the folder (created when missing) unless it is already there:
// copied (copy()), checked, compressed under a temporary name and renamed into place; then
// removes the daily copies the rotation does not keep. Refuses, before copying, a disk without
// room for the copy (the database's size while it is compressed, and the copy itself). Raises
// Error on failure; the copies already kept, and the database, are left alone then. Runs on
// connections of its own, so it may run on a thread of its own beside the work. freeSpace
// tells the room on the disk (by default the system's figure).
DailyCopy dailyCopy(const QString &database, const QString &folder, const QDate &today,
                    const Rotation &rotation = {}, const FreeSpace &freeSpace = {});

// Writes the file at source compressed with gzip to target (replacing it). Raises Error.
void compress(const QString &source, const QString &target);

} // namespace Backup

} // namespace kadrix
