#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>

struct sqlite3_stmt;

namespace kadrix {

class Dialect;

// One row of Database::readRows(), read where the statement holds it: nothing of the row is
// copied until a column is asked for, and a column is converted only as far as asked. Valid
// only inside the call that hands it over.
class StoredRow
{
public:
    // How the store holds a column's value (on a server, whatever its driver gave).
    enum class Kind { Null, Integer, Real, Text, Other };

    explicit StoredRow(const QSqlQuery &query) : m_query(&query) {}
    // The row an SQLite statement stepped by its owner stands on.
    explicit StoredRow(sqlite3_stmt *statement) : m_statement(statement) {}

    Kind kind(int column) const;
    // The value as the store's driver gives it: qlonglong, double, QString or QByteArray in
    // an SQLite file; Null as a null QString.
    QVariant value(int column) const;
    // For a column of that kind:
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The text's UTF-8 bytes, valid until the row moves on (SQLite only; empty on a server).
    QByteArrayView utf8(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
    const QSqlQuery *m_query = nullptr;
};

// The `foto` database: one SQLite file, one connection for the whole run; or, where several
// workstations share the shop, a PostgreSQL server database. Every path below may be a
// server's address instead (postgresql://HOST[:PORT]/NAME?user=USER, see ServerAddress); what
// differs between the two stores is said by the Dialect of the open store.
//
// The connection runs in WAL mode with full synchronous commits, so a committed operation
// survives a power cut. It also knows the function kfold(text), the case-folded text that
// case-insensitive searches and filters compare; the file itself needs no function of the
// program (the folded copies are plain columns, see Schema and Folding), so other tools may
// read and write it.
class Database
{
public:
    // Opens an existing database. The file is first recognised read-only: one that is
    // missing, is no database of this program or is of a newer version is refused with
    // Error in plain words and left as it was, byte for byte. A file of an older version is
    // upgraded (SchemaUpgrade, one transaction); rows other tools wrote are folded (Folding).
    static void open(const QString &path);
    // The same for reading only (reports): nothing is written to the file, which may lie in a
    // read-only folder. A file of an older version is read as it is, not upgraded (its fields
    // are there; its hidden columns may not be, so no case-insensitive search over it).
    static void openReadOnly(const QString &path);
    static bool isReadOnly();
    // Creates a new database with its tables and starting rows and leaves it open: the
    // operation counter and the running counters at 0, the passport-paper code and the gift
    // price limit in genguide, tariff 3, discount 1 (0 %), client type "S", branch 1 and the
    // first administrator (access allowed) with the given name and password, then runs fill
    // (when given) on the open new database. The file is built under a temporary name beside
    // path and appears at path only once complete (see PendingFile). Refuses an existing
    // file; on failure, or when interrupted, no file is left at path.
    static void create(const QString &path, const QString &adminName, const QString &adminPassword,
                       const std::function<void()> &fill = {});
    // On a server (path a postgresql:// URL) the database must be empty (else Error, nothing
    // changed); the tables, the starting rows and the fill are made in one transaction there,
    // so a failure leaves it as empty as it was.
    //
    // The same for an empty server database without the starting rows: build makes the
    // tables (Schema) and writes every row, in one transaction with the version mark written
    // after it. Committed when build returns; when it raises, rolled back, the database left
    // as empty as it was, and the error passed on. The tables are then tidied for their many
    // rows (Dialect::afterBulkLoad), as after a demo fill. The store is left open.
    static void createOnServer(const QString &url, const std::function<void()> &build);
    // The same for a new file, or on a server for a postgresql:// URL: build makes the tables
    // and writes every row, in one transaction with the version mark written after it. The
    // file is built under a temporary name beside path (PendingFile) and appears at path only
    // once committed; when build raises, nothing is left at path and the error is passed on.
    // Refuses an existing file. The store is left open.
    static void createBuilt(const QString &path, const std::function<void()> &build);
    static void close();
    static bool isOpen();
    static QString path();

    static QSqlDatabase connection();
    static int schemaVersion();
    // The SQL dialect of the open store (SQLite's when none is open).
    static const Dialect &dialect();

    // Runs one statement with positional values; raises Error with the database's message.
    static QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    // The same for a query whose rows are read once, in order: on a server they come as they
    // are read instead of the whole result at once.
    static QSqlQuery execForwardOnly(const QString &sql, const QVariantList &values = {});
    static QVariant scalar(const QString &sql, const QVariantList &values = {});
    // The operator's message for a failed statement: a writer that held the file (or, on a
    // server, the row) past the busy timeout is said in plain words (the operation was not
    // done: either it had not begun or its transaction is rolled back by the caller's
    // Transaction).
    static QString failureText(const QSqlError &error);
    // Runs one INSERT, UPDATE or DELETE with positional values, as exec() does. On SQLite its
    // statement is prepared once for the connection, for a write that every operation makes
    // (the journal's row). Raises Error with the database's message.
    static void write(const QString &sql, const QVariantList &values);
    // Runs one SELECT and hands each of its rows to read, in order; the statement is prepared
    // once for the connection and ended before this returns, so nothing of it outlives the
    // call (a SELECT of the same text from inside read gets a statement of its own). Raises
    // Error as exec() does.
    static void read(const QString &sql, const QVariantList &values,
                     const std::function<void(const QSqlQuery &)> &row);
    // The same for a reader of many rows: each is handed over as the statement holds it, so
    // only the columns asked for are copied (on SQLite the statement is SQLite's own, without
    // the driver's copy of every column). On a server the rows come as the server sends them,
    // one by one, never the whole result at once, while reader runs no statement of its own
    // (one that does makes the driver take the rest of the result first). A failure part-way
    // raises Error too.
    static void readRows(const QString &sql, const QVariantList &values,
                         const std::function<void(const StoredRow &)> &row);

    // For a developer's tool or a test: told each statement's text and values before it runs
    // (through exec, read, readRows or scalar; a statement may be told twice). Empty: none.
    using StatementObserver = std::function<void(const QString &sql, const QVariantList &values)>;
    static void setStatementObserver(StatementObserver observer);
    // Tells the observer of a statement run on the connection itself (a query's own).
    static void observe(const QString &sql, const QVariantList &values);

    // A number that changes whenever a row of the table is added, changed or deleted, or a
    // transaction is rolled back; table objects compare it to know their cached rows are old.
    // table is the SQL name as the schema gives it (lower case, "klient").
    static quint64 generation(const QString &table);
    // Rows in the table: counted, and kept while the table's generation stays the same.
    static qint64 rowCount(const QString &table);
    // The caller ran one plain INSERT (delta +1), UPDATE (0) or DELETE (-1) of exactly one row
    // of the table (SQL name) and it succeeded; generationBefore is the generation just before.
    // Spares a recount when nothing else changed in between; otherwise does nothing. On a
    // server, which reports no changed rows, it is also what moves the table's generation on
    // for a write the caller ran on the connection itself (not through exec()).
    static void rowCountChanged(const QString &table, quint64 generationBefore, int delta);
    // Asks SQLite whether another connection (another process, or another connection of this
    // one) committed since last asked; when one did, every table's generation moves on, so
    // the table objects re-read at their next move. A server says which tables the other
    // workstations changed: theirs move on. Datasets ask on every refresh and jump (first,
    // last, locate, setRecNo, moveBy, recordCount, edit, delete), grids on a scroll. Asked
    // once per turn of the event loop, that is per operator's action: further calls in the
    // same turn return false without asking (a program without an event loop asks every time).
    static bool noticeOtherWriters();
    // The operator asked for the rows as they are now (a refresh): the next
    // noticeOtherWriters() asks even if it already did in this turn.
    static void askOtherWritersAgain();
    // Asks at once, whatever was asked in this turn (the watch of DatabaseWatch): false
    // without asking when now is no time to (mayNoticeOtherWriters()).
    static bool noticeOtherWritersNow();
    // Whether other writers' commits may be taken in now: not inside an operation's
    // transaction, nor while a reader holds the file or a read runs.
    static bool mayNoticeOtherWriters();
    // The caller wrote rows on the connection past exec() (BulkInsert's COPY on a server):
    // every table's generation moves on.
    static void rowsWrittenPastEngine();

    // A reader that keeps a statement open between calls (a query whose rows are read as they
    // are needed) holds the connection on the file as it was when the statement began: other
    // programs' commits stay unseen and a write would fail. Such a reader registers how to let
    // go (it reads the rest of its rows and ends the statement); the database asks it to
    // before it looks for other writers and before it writes. dropReader when it is done.
    static void holdReader(const void *reader, std::function<void()> release);
    static void dropReader(const void *reader);
    static void releaseReaders();

    // How long a write waits for another writer to finish before it fails with the message
    // that the database is busy (the operation is then not done). On a server, the wait for a
    // row another workstation holds (lock_timeout); there each statement of an operation also
    // runs at most 30 s, and a workstation that keeps a transaction open 10 s without a
    // statement (paused, hung, cut off) has its session ended by the server, which lets go of
    // its rows (setServerTimeouts).
    //
    // A server connection that breaks (the server restarted, the network, the session ended)
    // is opened again at the next action outside an operation, and every table re-read. The
    // operator is told in plain words whether the operation cut off was stored: one cut before
    // its commit is not; one cut at its commit is looked up on the server once connected
    // again (stored: it goes on as committed). The client library's words go to the log.
    static constexpr int DefaultBusyTimeout = 5000;
    static void setBusyTimeout(int milliseconds);
    // The server's two other bounds for the open connection, kept when it is opened again:
    // how long one statement of an operation may run (statement_timeout, 30 s) and how long
    // a transaction may stay open without a statement before the server ends the session
    // (idle_in_transaction_session_timeout, 10 s). No effect on a file.
    static constexpr int DefaultOperationTimeout = 30000;
    static constexpr int DefaultIdleInTransactionTimeout = 10000;
    static void setServerTimeouts(int operationMilliseconds, int idleInTransactionMilliseconds);

    // Value as the store holds it: dates as "YYYY-MM-DD", times as "HH:MM:SS", logical as 0/1
    // in an SQLite file and as a boolean on a server.
    static QVariant toStore(const QVariant &value);

private:
    static QSqlQuery run(const QString &sql, const QVariantList &values, bool forwardOnly);
};

// All or nothing: the operations that write several rows open one of these. Its destructor
// rolls back unless commit() ran. Transactions nest: an inner one is a savepoint, so an inner
// failure that the caller catches undoes only the inner part.
//
// SQLite may give up the whole transaction on its own (after "database or disk is full", for
// one). From then on, until the outermost Transaction ends, every statement, every new inner
// Transaction and every commit raises Error: nothing is written outside the transaction the
// caller believes open, and nothing of the operation is stored.
class Transaction
{
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    static bool active();

private:
    int m_level;
    bool m_done = false;
};

// One moment of the database for a reader of many tables (the shop's check): every statement
// run while it lives sees the database as it was at its first read, whatever other programs
// and workstations commit meanwhile (SQLite: one read transaction, which holds up no writer;
// a server: REPEATABLE READ, READ ONLY). Not inside a Transaction (raises Error); nothing may
// be written while it lives.
class ReadSnapshot
{
public:
    ReadSnapshot();
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;
};

// Case folding used by kfold(): lower case of the whole text (Cyrillic included).
QString foldCase(const QString &text);

} // namespace kadrix
