#pragma once

#include "core/store/schema.h"

#include <QSqlError>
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
    // After rows were written with their row ids given: what makes the next new row of the
    // table numbered after them (the server's identity sequence; SQLite needs nothing).
    QStringList rowIdsFollow(const QString &table) const;
    // Run, outside any transaction, on a table after many rows were written at once: the
    // server's VACUUM (ANALYZE) gives its planner the table's figures and lets its indexes
    // answer counts alone. SQLite needs nothing.
    QStringList afterBulkLoad(const QString &table) const;
    // A logical value as a statement binds it: 0/1 on SQLite, a boolean on the server.
    QVariant logical(bool value) const;

    // Opens the outermost transaction. SQLite takes the write lock at once, so a writer that
    // meets another waits at the start instead of failing half-way.
    QString beginTransaction() const;
    // Opens a transaction that only reads, all of it from one moment: on SQLite a deferred
    // one (its first read fixes what it sees, and it holds no lock that writers wait for); on
    // the server REPEATABLE READ, READ ONLY.
    QString beginReadSnapshot() const;

    // Taken before a row is appended whose row id follows the table's last (the journal's
    // chain), so that two writers cannot both take the same last row: SQLite's transaction
    // already holds the file's write lock; on the server, a lock on the table that other
    // appenders wait for until this transaction ends (readers do not). Empty when none is
    // needed.
    QString lockForAppend(const QString &table) const;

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
    // copy true, whoever writes the row; and a trigger per table that counts its changes in
    // changesTable(), which tells the other workstations (SQLite's file tells them itself).
    QStringList storeStatements() const;
    QStringList triggerStatements(const TableDef &table) const;
    QString changesTable() const { return "kadrix_changes"; }
    // The changes other connections committed, per table: name, a count that only grows.
    // Empty on SQLite, whose data_version says that another connection committed.
    QString readOtherChanges() const;
    // Gathers the counts of connections that have ended under one row, so that the counts
    // stay a few rows however many connections the store has seen.
    QString gatherEndedChanges() const;
    // Whether the program's connection itself keeps the folded copies (SQLite: temporary
    // triggers calling the program's kfold(), see Folding); false when the store does.
    bool connectionFolds() const { return m_kind == Kind::SQLite; }

    // Whether a statement with no values may be prepared. The server prepares only queries
    // and row changes (PREPARE refuses CREATE, BEGIN, SAVEPOINT), so those run as plain text.
    bool preparesEverything() const { return m_kind == Kind::SQLite; }

    // Ascending and descending in the table objects' orders, where Nulls come first as on
    // SQLite (the server's own default puts them last); the server's indexes are made in the
    // same order (indexOrder), so that they serve it.
    QString ascending() const { return isServer() ? " NULLS FIRST" : ""; }
    QString descending() const { return isServer() ? " DESC NULLS LAST" : " DESC"; }
    QString indexOrder() const { return ascending(); }

    // A text as the store orders and compares it: by its characters' codes, as SQLite
    // compares text, whatever collation the server database was made with. Under a national
    // collation the server would put "ё" beside "е", lower case beside upper and Latin after
    // Cyrillic: a list or a report would come out in another order than from the file, and
    // the names beginning with a prefix would no longer lie between the prefix and the next
    // text after it. Only the comparison takes the collation, never the column: lower() of
    // the text (kfold()) still folds by the database's own, Cyrillic included. The server's
    // indexes that serve such an order are made by code too (Schema::indexStatements).
    QString byCode(const QString &text) const
    {
        return isServer() ? text + " COLLATE \"C\"" : text;
    }
    // A query's result column, by its number or its name, in its order by code, ascending
    // (Nulls first) or descending: neither takes a collation (nor may a UNION's order be an
    // expression), so the server sorts it by its bytewise operators (UTF-8 bytes go in the
    // order of the codes).
    QString columnByCode(const QString &column, bool descending = false) const;

    // Whether a query's rows may be read as they are needed, its statement open while the
    // connection runs others (SQLite). The server's driver, reading a result row by row, runs
    // nothing else until the last row: there a query's result is taken whole when it runs.
    bool streamsRows() const { return m_kind == Kind::SQLite; }

    // Whether every statement is a round trip to another process (the server): there a few
    // counts that may be needed are asked together rather than one after another, even where
    // the first would make the others needless.
    bool asksTogether() const { return isServer(); }

    // Whether a result column without an alias is named by its expression as written
    // ("sum(summa)"); the server names it by the function alone ("sum").
    bool namesColumnsByText() const { return m_kind == Kind::SQLite; }

    // Whether a statement failed because another writer held what it needed past the busy
    // timeout (SQLite: the file; the server: a row, or a deadlock it broke): not done, and
    // worth another try.
    bool isBusy(const QSqlError &error) const;

    // The columns of the unique key a failed write would have duplicated, as the store's error
    // names them ("klient.Kodkl" on SQLite, "kodkl" on the server); empty for another error.
    QStringList duplicateKey(const QSqlError &error) const;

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
    // What ends a SELECT of rows the transaction is about to change, so that another writer
    // waits for it instead of reading the same values: the server's FOR UPDATE; nothing on
    // SQLite, whose writers hold the whole file from the start of the transaction.
    QString forUpdate() const { return isServer() ? " FOR UPDATE" : QString(); }

private:
    explicit Dialect(Kind kind) : m_kind(kind) {}
    Kind m_kind;
};

} // namespace kadrix
