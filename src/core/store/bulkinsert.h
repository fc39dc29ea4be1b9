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

// Runs the statements at once on up to `connections` connections of their own to the open
// server database, outside the program's transaction (what may run beside the work: the
// server's VACUUM and ANALYZE of several tables after a load), and returns when all are done.
// On a file, one after the other on the program's connection. Raises Error with the first
// failure, once all have ended.
void runBeside(const QStringList &statements, int connections);

// The rows of one table streamed into the server's open transaction by one COPY ... FROM
// STDIN, sent in pieces as they are made, so the server takes in the rows while the next are
// still being read: the copy of a whole shop onto a server. Values are given column by column
// in the order of the columns, each row ended by endRow().
//
// The COPY holds the program's connection from the constructor until finish(): nothing else
// may run on it meanwhile. finish() raises Error with the server's message for a row it
// refused; a stream that goes without finish() (an error while reading the rows) is ended as
// failed, which gives up the whole transaction, so the caller's Transaction must roll back.
// Server only: raises Error on a file.
class CopyStream
{
public:
    // Into a table made in the same transaction (and not since written to), as the copy of a
    // whole shop is: its rows go in already frozen, seen as committed by every later reader
    // with no pass of the server's VACUUM to mark them. The server refuses it for another
    // table.
    enum class Into { Table, TableMadeNow };

    CopyStream(const QString &table, const QStringList &columns, Into into = Into::Table);
    ~CopyStream();
    CopyStream(const CopyStream &) = delete;
    CopyStream &operator=(const CopyStream &) = delete;

    void null();
    void integer(qint64 value);
    void real(double value);
    // Text in UTF-8, as it is stored (a date, a time, a logical value as 0 or 1 too).
    void text(QByteArrayView utf8);
    // The row being given, in COPY's text form as it is sent (values separated by tabs,
    // Null as \N, backslash, tab, newline and carriage return escaped by a backslash): valid
    // until the next value or endRow().
    QByteArrayView row() const { return QByteArrayView(m_pending).sliced(m_rowStart); }
    void endRow();
    void finish();

private:
    void separate();
    void send();

    QString m_table;
    int m_width = 0;
    int m_column = 0;
    void *m_connection = nullptr; // the server's PGconn
    bool m_open = false;
    QByteArray m_pending;
    qsizetype m_rowStart = 0;
};

} // namespace kadrix
