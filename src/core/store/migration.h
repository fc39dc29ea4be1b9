#pragma once

#include <QString>
#include <QStringList>

namespace kadrix {

// The move of a shop from its SQLite file to a PostgreSQL server, where several workstations
// can share it.
namespace Migration {

struct Result
{
    // One line per table: its rows and whether its row count and sums agree; then the
    // journal's chain.
    QStringList lines;
    // Every count, sum and the journal chain agree on both sides; the copy is committed.
    // False: the server's transaction was rolled back and the server database is as empty
    // as it was.
    bool agreed = false;
};

// Copies the shop in the file to the empty server database at url, in one transaction on the
// server: every table with its rows under their hidden row ids (the server's identity
// sequences are set past them), the folded copies and the journal's chain as they are. Then
// compares, in the same transaction, every table's row count and the sums of its row ids,
// integer and money columns on the server with the rows read from the file and sent (counted
// and summed on their way), walks the journal's chain on the rows sent (its head and day
// totals as the server holds them), and compares the server's journal rows, every value, with
// the rows sent by a digest the server computes (rows that differ are walked on the server,
// which names them); commits only when all agree.
//
// The file is read through a read-only connection in one read transaction (one consistent
// moment of it, even while the program works on it) and is left as it was, byte for byte.
// Raises Error, with nothing changed anywhere, for a file that is missing or not a database
// of this program, a file of an older version (it must first be opened once by the program,
// which brings it up to date), a file of a newer version, and a server database that is not
// empty (another program's, this program's, a newer one's), and when a statement fails.
Result copyToServer(const QString &file, const QString &url);

} // namespace Migration

} // namespace kadrix
