#pragma once

#include "schema.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace kadrix {

// Where the two stores the program runs on, an SQLite file and a PostgreSQL server, differ in
// their SQL: the one place that knows it, so the schema and the engine write one text for both
// and ask this object only for the parts that differ. Whatever has a standard form that both
// understand (RETURNING, INSERT ... ON CONFLICT, SAVEPOINT, EXISTS, COUNT) is written the same
// way for both and has no entry here.
class Dialect
{
public:
    enum class Kind { SQLite, PostgreSQL };

    static const Dialect &sqlite();
    static const Dialect &postgresql();

    Kind kind() const { return m_kind; }
    bool isServer() const { return m_kind == Kind::PostgreSQL; }
    // The Qt driver the connection is opened with ("QSQLITE", "QPSQL").
    QString driver() const;

    // A field's or hidden column's name as the store's SQL writes it, quoted. The server folds
    // unquoted names to lower case, so its columns are created in lower case: then SQL written
    // with unquoted names in any letter case ("SELECT Kodkl FROM klient") means the same column
    // on both stores.
    QString name(const QString &identifier) const;

    // The column type of a field. Booleans are the server's own `boolean`; SQLite keeps 0/1
    // in a column declared BOOLEAN.
    QString columnType(const FieldDef &field) const;
    // The hidden row id column, after the fields: SQLite's INTEGER PRIMARY KEY (the table's
    // own rowid, kept by VACUUM), the server's identity column.
    QString rowIdColumn() const;
    // A logical value as a statement binds it: 0/1 on SQLite, a boolean on the server.
    QVariant logical(bool value) const;

    // Opens the outermost transaction. SQLite takes the write lock at once, so a writer that
    // meets another waits at the start instead of failing half-way.
    QString beginTransaction() const;

    // Lists the store's tables: one column, the names.
    QString listTables() const;
    // Lists the columns of the table bound as the only value: one column, the names.
    QString listColumns() const;

    // The schema version mark. SQLite keeps it in the file header (user_version); the server
    // in a table of one row, created with the schema (versionTable()).
    QString versionTable() const { return "kadrix_schema"; }
    QString readVersion() const;
    QStringList writeVersion(int version) const;

    // What the schema creates besides its tables and indexes, per table, and once for the
    // whole store before the tables. SQLite: a trigger that marks a folded copy stale when
    // another tool changes the text (the program's connection refolds it, see Folding). The
    // server: kfold() as a function of the database and a trigger that keeps every folded
    // copy true, whoever writes the row.
    QStringList storeStatements() const;
    QStringList triggerStatements(const TableDef &table) const;
    // Whether the program's connection itself keeps the folded copies (SQLite: temporary
    // triggers calling the program's kfold(), see Folding); false when the store does.
    bool connectionFolds() const { return m_kind == Kind::SQLite; }

    // Whether a statement with no values may be prepared. The server prepares only queries
    // and row changes (PREPARE refuses CREATE, BEGIN, SAVEPOINT), so those run as plain text.
    bool preparesEverything() const { return m_kind == Kind::SQLite; }

    // INSERT of one row with the given columns (bound in that order) that yields the new
    // row's hidden id as its only result column. The same standard text on both stores.
    QString insertReturningId(const QString &table, const QStringList &columns) const;
    // INSERT of one row that, when a row with the same key columns is there, updates its
    // other columns instead (the key needs a unique index). The same standard text on both.
    QString upsert(const QString &table, const QStringList &keyColumns,
                   const QStringList &columns) const;
    // A trigger, named, that runs the statements after every row inserted into the table, in
    // the inserting statement's transaction; the statements name the new row's columns as
    // NEW.<column>. SQLite: a trigger of plain SQL; the server: a function and its trigger.
    // Made again, it stays as it is (SQLite) or is replaced (the server).
    QStringList afterInsertTrigger(const QString &name, const QString &table,
                                   const QStringList &statements) const;
    // Removes the table's trigger of that name, if it is there.
    QString dropTrigger(const QString &name, const QString &table) const;
    // What ends a SELECT of rows the transaction is about to change, so that another writer
    // waits for it instead of reading the same values: the server's FOR UPDATE; nothing on
    // SQLite, whose writers hold the whole file from the start of the transaction.
    QString forUpdate() const { return isServer() ? " FOR UPDATE" : QString(); }

private:
    explicit Dialect(Kind kind) : m_kind(kind) {}
    Kind m_kind;
};

} // namespace kadrix
