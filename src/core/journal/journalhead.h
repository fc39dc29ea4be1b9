#pragma once

#include <QString>
#include <QStringList>

namespace kadrix {

// The journal's head (its last row's number and hash) kept outside the database: in a file
// beside the daily copies, one line each day at the first sign-in, and on the printed day
// close. The chain inside the file shows a row changed or removed, but not the whole journal
// removed or rewritten from some row on by someone who knows how it is made; a head kept
// elsewhere does: the row it names must still be there with that hash.
namespace JournalHead {

struct Head
{
    qint64 row = 0; // 0: an empty journal
    QString hash;
};

// The head of the open database's journal: the head row, or the last row when it is missing.
// Raises Error when the query fails.
Head current();

// The line the day close prints: "Протокол: строка 1234, 5f1c…" with the whole hash.
QString printed(const Head &head);

// The file in the folder that keeps the heads of the database: "<name>.journalhead.txt".
QString fileIn(const QString &folder, const QString &database);

// Appends the open database's head to fileIn(folder, database) with the moment
// ("YYYY-MM-DD HH:MM:SS ROW HASH"), made for its owner alone; never through a link. Raises
// Error when it cannot be written.
void keep(const QString &folder, const QString &database);

// Each head kept in fileIn(folder, database) against the open database's journal: a finding
// for every kept row that is no longer there or no longer has the kept hash. No findings when
// the file is not there (a server's shop, no first sign-in yet). Raises Error when a query
// fails.
QStringList compare(const QString &folder, const QString &database);

} // namespace JournalHead

} // namespace kadrix
