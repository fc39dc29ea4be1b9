#pragma once

#include <QByteArray>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kadrix {

// Many rows into one table of the open store, as fast as the store takes them: the demo shop
// and the copy of a shop onto a server write millions of rows this way.
//
// An SQLite file takes one prepared INSERT per row. A server takes the rows in batches through
// COPY ... FROM STDIN on the program's own connection (inside its open transaction), which
// costs a fraction of a round trip per row. Values are given as Database::exec takes them
// (Database::toStore: dates, times, logical values) in the order of the columns.
//
// Rows given to a server wait in memory until the batch is full or flush() runs: call flush()
// before anything reads the table, and before the transaction commits. Rows not flushed when
// the object goes are dropped (as they are with the transaction that failed). A row the store
// refuses raises Error with its message, from row() or flush(); on a server the whole
// transaction is then given up, so the caller's Transaction must roll back.
class BulkInsert
{
public:
    // columns are SQL column names as the schema writes them (fields, "rowid", folded copies),
    // in any letter case.
    BulkInsert(const QString &table, const QStringList &columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;

    void row(const QVariantList &values);
    void flush();

private:
    void appendCopyLine(const QVariantList &values);

    QString m_table;
    int m_width = 0;
    bool m_server = false;
    QSqlQuery m_insert;   // SQLite
    QByteArray m_copySql; // server: the COPY statement
    QByteArray m_pending; // server: rows not yet sent, in COPY's text format
};

} // namespace kadrix
