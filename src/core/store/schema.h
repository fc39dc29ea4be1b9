#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace kadrix {

class Dialect;

enum class FieldType { Integer, Number, Alpha, Logical, Date, Time };

struct FieldDef
{
    QString name; // as the table definition spells it; matched without regard to case
    FieldType type;
    int size = 0; // characters of an alpha field; 0 for the other types
};

// A named index: the order a table can be listed in, and the fields it is searched by.
// A case-insensitive index orders text by its folded form ("иванов" beside "Иванов"), which
// the table keeps in a hidden column beside the text (see Schema::foldColumn).
struct IndexDef
{
    QString name;
    QStringList fields;
    bool caseInsensitive = false;
    bool unique = false;
};

struct TableDef
{
    QString name;              // SQL name: the file name without extension, lower case ("klient")
    QString fileName;          // as the program writes it ("klient.DB")
    QVector<FieldDef> fields;  // in the declared order (binding where rows go by position)
    QVector<IndexDef> indexes; // named indexes a table object may select
    QVector<QStringList> lookupIndexes; // unnamed indexes the queries need
    QString primaryIndex;               // name of the unique key index, if any
    // Indexes that hold every column the sums of a period read (the overview's passes over
    // the photo orders and the sales, by the day they were taken and by the day they were
    // paid), so that a period is summed from the index alone, in the order of its days.
    // No table object selects them.
    QVector<IndexDef> sumIndexes = {};

    int fieldIndex(const QString &field) const; // -1 when absent; case-insensitive
    const IndexDef *index(const QString &name) const;
};

// The schema of the `foto` database: twenty-seven tables.
//
// Beyond its fields every table has hidden columns that the data model never sees (field
// lists, positional appends, grids, reports and exports go by `fields`):
// - "rowid" INTEGER PRIMARY KEY, after the fields: the row's identity, which the engine
//   addresses rows by; being the primary key, VACUUM, .dump and restore keep it.
// - "<Field>_fold" for every alpha field of a case-insensitive index: the text folded by
//   foldCase(), with a plain index on it, so the file needs no function of the program.
//   The program's connection keeps it fresh for every statement it runs (Folding); a
//   writer that does not set it (another tool) leaves it Null, or has it set to Null by the
//   "<table>_<Field>_changed" trigger when it changes the text, and the program folds such
//   rows when it next opens the file.
// - hiddenColumns(): what the program keeps of a row beyond the data model, indexed.
//   prosklad's "Chek" ties the sales of one receipt together: the operation number of the
//   receipt's first sale, in each of its rows; Null in sales stored before (one sale, one
//   receipt).
// A tool writing rows must name its columns: the hidden ones make a positional
// INSERT ... VALUES without a column list fail.
namespace Schema {

// 1: the first schema (indexes over the program's kfold()); 2: hidden row id and folded
// copies (Database::open upgrades a version-1 file); 3: indexes on the payment flag of the
// photo orders and the sales, which the workspace's filters select by; 4: the operation
// journal; 5: the journal's day totals and head, filled from its rows; 6: the session
// (Sessionid) that the rows of the working tables insklad, podarok and input belong to;
// 7: the receipt (Chek) that ties the sales of one receipt together; 8: the indexes the sums
// of a period are read from (TableDef::sumIndexes) (Database::open upgrades an older file).
constexpr int Version = 8;

// The hidden column a folded copy of the alpha field is kept in ("Klname_fold"), or an
// empty text when the field has none.
QString foldColumn(const TableDef &table, const QString &field);
// The fields of the table that have a folded copy, in field order.
QStringList foldedFields(const TableDef &table);
// The table's hidden columns of the system's own (prosklad's Chek), each with an index.
const QVector<FieldDef> &hiddenColumns(const TableDef &table);

const QVector<TableDef> &tables();

// Finds a table by file name in any letter case, with or without ".DB"/".db", or by the
// ":alias:name" form; nullptr when there is none.
const TableDef *find(const QString &name);
// As find(), but raises Error "Table does not exist: NAME" when there is none.
const TableDef &table(const QString &name);

// The type a result column of that name has in the schema's tables (queries use it to show
// dates, times and logical values), or -1 when no table has such a field.
int typeOfFieldName(const QString &field);

// SQL that creates the tables, indexes and triggers of a new database, in order, in the
// store's dialect (the SQLite file's when none is given).
QStringList createStatements(const Dialect &dialect);
QStringList createStatements();
// The parts of it for one table: the table under the given SQL name (the upgrade builds a
// table beside the old one and renames it), its indexes, and its triggers.
QString createTableStatement(const TableDef &table, const QString &sqlName, const Dialect &dialect);
// On the server the indexes that serve a list's order hold their texts by code
// (Dialect::byCode).
QStringList indexStatements(const TableDef &table, const Dialect &dialect);
QStringList triggerStatements(const TableDef &table, const Dialect &dialect);

// Text as an alpha(size) field stores it: cut to size characters (0: no limit).
QString fitAlpha(const QString &text, int size);

} // namespace Schema

} // namespace kadrix
