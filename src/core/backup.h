#pragma once

#include "outputfile.h"

#include <QDate>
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

// Copies the database at source into target by targetRules(). progress, when
// given, is told (pages done, pages in all) as the copy goes on. Raises Error with the reason
// (and leaves no file at target) on failure.
void copy(const QString &source, const QString &target,
          const std::function<void(int done, int total)> &progress = {});

// "ok" for a sound database file, else SQLite's findings, one per line. Opens the file
// read-only; raises Error when it cannot be opened at all.
QStringList integrityCheck(const QString &path);

// The daily copies of a database: "<name>-YYYY-MM-DD.sqlite" in the folder.
QString dailyName(const QString &database, const QDate &day);

// Takes today's copy into the folder (created when missing) unless it is already there, then
// removes the oldest daily copies so that `keep` remain. Returns the path of the copy made,
// or an empty text when today's copy existed. Raises Error on failure; the copies already
// kept are left alone then.
QString dailyCopy(const QString &database, const QString &folder, const QDate &today, int keep = 30,
                  const std::function<void(int, int)> &progress = {});

} // namespace Backup

} // namespace kadrix
