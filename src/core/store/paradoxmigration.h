#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace kadrix {

// The move of a shop from the old program's database, a folder of Paradox tables, into a new
// database of this program: a new SQLite file or an empty server database.
namespace ParadoxMigration {

// Something the shop must put right in the old program before the move can be made.
struct Finding
{
    QString table;   // the file as found in the folder ("klient.DB"), or the file expected
    int record = 0;  // from 1, in the file's order; 0 for the table as a whole
    QString field;   // as the old table spells it; empty for a whole record or table
    QString value;   // the value as read, as text; empty when there is none
    QString problem; // in the operator's words
};

// The finding on one line: "klient.DB, запись 12, поле Dataobsl (0203-05-12): дата вне ...".
QString describe(const Finding &finding);

struct Options
{
    QString folder; // read only, left as it is byte for byte
    QString target; // a file that does not exist yet, or an empty server database's URL
    // The administrator of the old users.DB (UserType "A") who does the move, and the new
    // password they sign in with from now on.
    QString adminName;
    QString adminPassword;
    // Opens the tables protected by the table password; the settings' when not given.
    QString tablePassword;

    // Told as the move goes, in this order: each table's line, each finding as it is found
    // (a report can be written of them without holding them all), rows read of all.
    std::function<void(const QString &line)> line;
    std::function<void(const Finding &finding)> finding;
    std::function<void(qint64 done, qint64 total)> progress;
};

struct Result
{
    QStringList lines;      // one per table, then the unknown tables and the counters
    int findings = 0;       // all found
    QVector<Finding> first; // the first of them (at most FirstFindings)
    // Every table moved whole, its count and sums agree with what was read, and the new
    // database is committed. False: nothing was made at the target.
    bool agreed = false;
};

constexpr int FirstFindings = 50;

// The tables of the old database that may be missing: the working tables and the buffer of
// the goods import, made empty when they are.
QStringList optionalTables();

// Copies every table of the database's data model found in the folder (by file name in any
// letter case, with or without ".DB") with every row, its fields by name in any letter case,
// into the new database, in one transaction. Values become this program's: integers,
// numbers (money rounded to kopecks), dates, times, logical values and text decoded in the
// code page the table declares. Then compares every table's row count and the sums of its
// integer and number fields with what was read, and commits only when all agree.
//
// users.DB's password verifiers are never taken: the administrator named in options gets
// the new password; every other user has none until the administrator sets one (the sign-in
// tells them so). The operation counter goes on past the highest operation number in the
// tables. The journal starts with one row naming the folder and each table's rows.
//
// Refused, with findings and nothing made at the target: a missing table that is not
// optional, a table that is broken or protected by another password, a field whose type
// does not fit, a value that cannot be converted (a date out of 1900..2099, a text longer
// than its field, a fraction in an integer field, a client number used twice), a record that
// cannot be read, an administrator who is not in users.DB. Raises Error, with nothing made,
// for a folder that is missing, a target that exists or a server database that is not
// empty, and when the store fails.
Result run(const Options &options);

} // namespace ParadoxMigration

} // namespace kadrix
