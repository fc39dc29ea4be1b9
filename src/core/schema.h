#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace kadrix {

enum class FieldType { Integer, Number, Alpha, Logical, Date, Time };

struct FieldDef
{
    QString name;    // as the table definition spells it; matched without regard to case
    FieldType type;
    int size = 0;    // characters of an alpha field; 0 for the other types
};

// A named index: the order a table can be listed in, and the fields it is searched by.
// A case-insensitive index orders text by its folded form ("иванов" beside "Иванов").
struct IndexDef
{
    QString name;
    QStringList fields;
    bool caseInsensitive = false;
    bool unique = false;
};

struct TableDef
{
    QString name;      // SQL name: the file name without extension, lower case ("klient")
    QString fileName;  // as the program writes it ("klient.DB")
    QVector<FieldDef> fields;     // in the declared order (binding where rows go by position)
    QVector<IndexDef> indexes;    // named indexes a table object may select
    QVector<QStringList> lookupIndexes; // unnamed indexes the queries need
    QString primaryIndex;         // name of the unique key index, if any

    int fieldIndex(const QString &field) const; // -1 when absent; case-insensitive
    const IndexDef *index(const QString &name) const;
};

// The schema of the `foto` database: twenty-four tables.
namespace Schema {

constexpr int Version = 1;

const QVector<TableDef> &tables();

// Finds a table by file name in any letter case, with or without ".DB"/".db", or by the
// ":alias:name" form; nullptr when there is none.
const TableDef *find(const QString &name);
// As find(), but raises Error "Table does not exist: NAME" when there is none.
const TableDef &table(const QString &name);

// The type a result column of that name has in the schema's tables (queries use it to show
// dates, times and logical values), or -1 when no table has such a field.
int typeOfFieldName(const QString &field);

// SQL that creates the tables and indexes of a new database, in order.
QStringList createStatements();

// Text as an alpha(size) field stores it: cut to size characters (0: no limit).
QString fitAlpha(const QString &text, int size);

} // namespace Schema

} // namespace kadrix
