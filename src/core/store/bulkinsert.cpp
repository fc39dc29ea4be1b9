#include "bulkinsert.h"

#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"

#include <QSqlDriver>
#include <QSqlError>

#include <dlfcn.h>
#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace kadrix {

namespace {

// A batch sent to the server at once: large enough that the round trip is nothing beside it.
constexpr qsizetype BatchBytes = 4 << 20;

// The server client library's functions COPY needs, taken from the library the server's
// driver has loaded: the program does not link it, so the SQLite store loads none of it.
struct ClientLibrary
{
    decltype(&PQexec) exec = nullptr;
    decltype(&PQresultStatus) resultStatus = nullptr;
    decltype(&PQclear) clear = nullptr;
    decltype(&PQputCopyData) putCopyData = nullptr;
    decltype(&PQputCopyEnd) putCopyEnd = nullptr;
    decltype(&PQgetResult) getResult = nullptr;
    decltype(&PQresultErrorMessage) resultErrorMessage = nullptr;
    decltype(&PQerrorMessage) errorMessage = nullptr;
    decltype(&PQconnectdbParams) connect = nullptr;
    decltype(&PQstatus) status = nullptr;
    decltype(&PQfinish) finish = nullptr;
    decltype(&PQsendQuery) sendQuery = nullptr;
    decltype(&PQhost) host = nullptr;
    decltype(&PQport) port = nullptr;
    decltype(&PQdb) db = nullptr;
    decltype(&PQuser) user = nullptr;

    static const ClientLibrary &get()
    {
        static const ClientLibrary lib = [] {
            ClientLibrary l;
            if (void *so = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD)) {
                const auto take = [so](auto &f, const char *name) {
                    f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(so, name));
                };
                take(l.exec, "PQexec");
                take(l.resultStatus, "PQresultStatus");
                take(l.clear, "PQclear");
                take(l.putCopyData, "PQputCopyData");
                take(l.putCopyEnd, "PQputCopyEnd");
                take(l.getResult, "PQgetResult");
                take(l.resultErrorMessage, "PQresultErrorMessage");
                take(l.errorMessage, "PQerrorMessage");
                take(l.connect, "PQconnectdbParams");
                take(l.status, "PQstatus");
                take(l.finish, "PQfinish");
                take(l.sendQuery, "PQsendQuery");
                take(l.host, "PQhost");
                take(l.port, "PQport");
                take(l.db, "PQdb");
                take(l.user, "PQuser");
            }
            return l;
        }();
        if (!lib.exec || !lib.resultStatus || !lib.clear || !lib.putCopyData || !lib.putCopyEnd ||
            !lib.getResult || !lib.resultErrorMessage || !lib.errorMessage || !lib.connect ||
            !lib.status || !lib.finish || !lib.sendQuery || !lib.host || !lib.port || !lib.db ||
            !lib.user)
            throw Error("Драйвер сервера базы данных PostgreSQL (QPSQL) не даёт записи строк "
                        "пачкой: нужна его библиотека libpq.so.5.");
        return lib;
    }
};

PGconn *serverHandle()
{
    const QVariant handle = Database::connection().driver()->handle();
    // The driver hands out libpq's connection (PGconn is libpq's name for struct pg_conn).
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        throw Error("Драйвер базы данных не PostgreSQL.");
    return *static_cast<PGconn *const *>(handle.data());
}

QString serverMessage(PGconn *conn)
{
    return QString::fromUtf8(ClientLibrary::get().errorMessage(conn)).trimmed();
}

// A text as COPY's text format writes it: backslash, tab and line ends escaped.
void appendText(QByteArray &out, QByteArrayView utf8)
{
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// A number in its shortest text that reads back as the very same value (for a double, every
// digit it needs, so the server holds the number the file held).
template <typename T> void appendNumber(QByteArray &out, T value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end - text);
}

void appendReal(QByteArray &out, double x)
{
    if (std::isnan(x))
        out += "NaN";
    else if (std::isinf(x))
        out += x > 0 ? "Infinity" : "-Infinity";
    else
        appendNumber(out, x);
}

// A piece sent on an open COPY: small enough that the server works on one while the next is
// made.
constexpr qsizetype StreamBytes = 256 << 10;

} // namespace

BulkInsert::BulkInsert(const QString &table, const QStringList &columns)
    : m_table(table.toLower()), m_width(int(columns.size())),
      m_server(Database::dialect().isServer()), m_insert(Database::connection())
{
    const Dialect &d = Database::dialect();
    QStringList names, marks;
    for (const QString &c : columns) {
        names << d.name(c);
        marks << "?";
    }
    if (m_server) {
        m_copySql = QString("COPY \"%1\" (%2) FROM STDIN").arg(m_table, names.join(", ")).toUtf8();
        return;
    }
    const QString sql = QString("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(m_table, names.join(", "), marks.join(", "));
    if (!m_insert.prepare(sql))
        throw Error(QString("Ошибка SQL: %1\n%2").arg(m_insert.lastError().text(), sql));
}

BulkInsert::~BulkInsert() = default;

void BulkInsert::row(const QVariantList &values)
{
    if (values.size() != m_width)
        throw Error(QString("Таблица %1: в строке %2 значений, а столбцов %3.")
                        .arg(m_table)
                        .arg(values.size())
                        .arg(m_width));
    if (m_server) {
        appendCopyLine(values);
        if (m_pending.size() >= BatchBytes)
            flush();
        return;
    }
    for (int i = 0; i < m_width; ++i)
        m_insert.bindValue(i, Database::toStore(values[i]));
    if (!m_insert.exec())
        throw Error(QString("Ошибка базы данных: %1").arg(m_insert.lastError().text()));
}

void BulkInsert::appendCopyLine(const QVariantList &values)
{
    for (int i = 0; i < m_width; ++i) {
        if (i > 0)
            m_pending += '\t';
        const QVariant v = Database::toStore(values[i]);
        if (!v.isValid() || v.isNull()) {
            m_pending += "\\N";
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            m_pending += v.toBool() ? 't' : 'f';
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
            appendNumber(m_pending, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            appendReal(m_pending, v.toDouble());
            break;
        default:
            appendText(m_pending, v.toString().toUtf8());
        }
    }
    m_pending += '\n';
}

void BulkInsert::flush()
{
    if (!m_server || m_pending.isEmpty())
        return;
    Database::releaseReaders();
    PGconn *conn = serverHandle();
    const ClientLibrary &pq = ClientLibrary::get();
    const QByteArray data = std::exchange(m_pending, QByteArray());
    PGresult *r = pq.exec(conn, m_copySql.constData());
    const bool copying = pq.resultStatus(r) == PGRES_COPY_IN;
    pq.clear(r);
    if (!copying)
        throw Error(QString("Ошибка базы данных (%1): %2").arg(m_table, serverMessage(conn)));
    bool sent = pq.putCopyData(conn, data.constData(), int(data.size())) == 1;
    sent = pq.putCopyEnd(conn, sent ? nullptr : "the rows could not be sent") == 1 && sent;
    QString failure = sent ? QString() : serverMessage(conn);
    while ((r = pq.getResult(conn))) {
        if (pq.resultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty())
            failure = QString::fromUtf8(pq.resultErrorMessage(r)).trimmed();
        pq.clear(r);
    }
    // Rows the engine did not write itself: every table object reads again.
    Database::rowsWrittenPastEngine();
    if (!failure.isEmpty())
        throw Error(QString("Ошибка базы данных (%1): %2").arg(m_table, failure));
}

void runBeside(const QStringList &statements, int connections)
{
    if (statements.isEmpty())
        return;
    if (!Database::dialect().isServer()) {
        for (const QString &sql : statements)
            Database::exec(sql);
        return;
    }
    PGconn *own = serverHandle();
    const ClientLibrary &pq = ClientLibrary::get();
    // The program's own address; the password, as for its own connection, libpq finds itself.
    const QByteArray host = pq.host(own), port = pq.port(own), db = pq.db(own), user = pq.user(own);
    const char *keys[] = {"host", "port", "dbname", "user", nullptr};
    const char *values[] = {host.constData(), port.constData(), db.constData(), user.constData(),
                            nullptr};
    struct Beside
    {
        PGconn *conn = nullptr;
        bool busy = false;
    };
    std::vector<Beside> beside(std::max(1, std::min<int>(connections, int(statements.size()))));
    const auto end = [&] {
        for (Beside &b : beside)
            if (b.conn)
                pq.finish(b.conn);
    };
    QString failure;
    for (Beside &b : beside) {
        b.conn = pq.connect(keys, values, 0);
        if (pq.status(b.conn) != CONNECTION_OK) {
            failure = serverMessage(b.conn);
            end();
            throw Error(QString("Ошибка базы данных: %1").arg(failure));
        }
    }
    // Each connection takes the next statement when it is done with its last; the results are
    // waited for in turn, which is as long as the slowest.
    qsizetype next = 0;
    const auto give = [&](Beside &b) {
        b.busy = next < statements.size() &&
                 pq.sendQuery(b.conn, statements[next++].toUtf8().constData()) == 1;
    };
    for (Beside &b : beside)
        give(b);
    for (bool any = true; any;) {
        any = false;
        for (Beside &b : beside) {
            if (!b.busy)
                continue;
            while (PGresult *r = pq.getResult(b.conn)) {
                if (pq.resultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty())
                    failure = QString::fromUtf8(pq.resultErrorMessage(r)).trimmed();
                pq.clear(r);
            }
            give(b);
            any = true;
        }
    }
    end();
    if (!failure.isEmpty())
        throw Error(QString("Ошибка базы данных: %1").arg(failure));
}

CopyStream::CopyStream(const QString &table, const QStringList &columns, Into into)
    : m_table(table.toLower()), m_width(int(columns.size()))
{
    const Dialect &d = Database::dialect();
    if (!d.isServer())
        throw Error("Поток строк COPY есть только у сервера базы данных.");
    QStringList names;
    for (const QString &c : columns)
        names << d.name(c);
    Database::releaseReaders();
    PGconn *conn = serverHandle();
    const ClientLibrary &pq = ClientLibrary::get();
    const QByteArray sql =
        QString("COPY \"%1\" (%2) FROM STDIN%3")
            .arg(m_table, names.join(", "), into == Into::TableMadeNow ? " WITH (FREEZE)" : "")
            .toUtf8();
    PGresult *r = pq.exec(conn, sql.constData());
    const bool copying = pq.resultStatus(r) == PGRES_COPY_IN;
    pq.clear(r);
    if (!copying)
        throw Error(QString("Ошибка базы данных (%1): %2").arg(m_table, serverMessage(conn)));
    m_connection = conn;
    m_open = true;
    m_pending.reserve(StreamBytes + 4096);
}

CopyStream::~CopyStream()
{
    if (!m_open)
        return;
    // Given up part-way: the server drops the rows and fails the transaction.
    PGconn *conn = static_cast<PGconn *>(m_connection);
    const ClientLibrary &pq = ClientLibrary::get();
    pq.putCopyEnd(conn, "the copy was given up");
    while (PGresult *r = pq.getResult(conn))
        pq.clear(r);
    Database::rowsWrittenPastEngine();
}

void CopyStream::separate()
{
    if (m_column++ > 0)
        m_pending += '\t';
}

void CopyStream::null()
{
    separate();
    m_pending += "\\N";
}

void CopyStream::integer(qint64 value)
{
    separate();
    appendNumber(m_pending, value);
}

void CopyStream::real(double value)
{
    separate();
    appendReal(m_pending, value);
}

void CopyStream::text(QByteArrayView utf8)
{
    separate();
    appendText(m_pending, utf8);
}

void CopyStream::endRow()
{
    if (m_column != m_width)
        throw Error(QString("Таблица %1: в строке %2 значений, а столбцов %3.")
                        .arg(m_table)
                        .arg(m_column)
                        .arg(m_width));
    m_column = 0;
    m_pending += '\n';
    if (m_pending.size() >= StreamBytes)
        send();
    m_rowStart = m_pending.size();
}

void CopyStream::send()
{
    PGconn *conn = static_cast<PGconn *>(m_connection);
    if (!m_pending.isEmpty() &&
        ClientLibrary::get().putCopyData(conn, m_pending.constData(), int(m_pending.size())) != 1)
        throw Error(QString("Ошибка базы данных (%1): %2").arg(m_table, serverMessage(conn)));
    m_pending.clear();
}

void CopyStream::finish()
{
    if (!m_open)
        return;
    send();
    PGconn *conn = static_cast<PGconn *>(m_connection);
    const ClientLibrary &pq = ClientLibrary::get();
    m_open = false;
    QString failure = pq.putCopyEnd(conn, nullptr) == 1 ? QString() : serverMessage(conn);
    while (PGresult *r = pq.getResult(conn)) {
        if (pq.resultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty())
            failure = QString::fromUtf8(pq.resultErrorMessage(r)).trimmed();
        pq.clear(r);
    }
    Database::rowsWrittenPastEngine();
    if (!failure.isEmpty())
        throw Error(QString("Ошибка базы данных (%1): %2").arg(m_table, failure));
}

} // namespace kadrix
