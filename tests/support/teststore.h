#pragma once

// Which store the tests run on, and a scratch database on the test server.
//
// With KADRIX_TEST_STORE=server the fixtures that make a fresh database for each test (the
// temporary database of tempdatabase.h and the screen harness) make it on the PostgreSQL
// server whose database KADRIX_TEST_POSTGRES_URL names, and drop it after the test; with the
// switch set and no server named, the test is skipped. tests/CMakeLists.txt registers the
// executables that pass on the server a second time, as "server.*", with the switch set, so
// one run under scripts/with-postgres covers both stores.
//
// A test about the SQLite file itself (the file check, backups, the stock sqlite3 tool, two
// processes on one file...) starts with KADRIX_FILE_ONLY(); it is skipped on the server.

#include "core/store/serveraddress.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

namespace kadrix::test {

inline bool onServer()
{
    return qEnvironmentVariable("KADRIX_TEST_STORE") == "server";
}

// A database of one test's own on the test server: create() makes it (false when no server is
// named), drop() removes it with whatever is still connected to it.
class ScratchServerDatabase
{
public:
    ~ScratchServerDatabase() { drop(); }

    // with: what CREATE DATABASE is told besides the name (a collation, say); false when no
    // server is named, or when it refuses those words (then nothing is made).
    bool create(const QString &with = {})
    {
        const QString url = qEnvironmentVariable("KADRIX_TEST_POSTGRES_URL");
        if (url.isEmpty())
            return false;
        m_server = ServerAddress::parse(url);
        m_own = m_server;
        m_own.name = QString("kadrix_%1_%2")
                         .arg(QCoreApplication::applicationPid())
                         .arg(::testing::UnitTest::GetInstance()->random_seed() ^ ++s_count);
        run("server", m_server.name, "DROP DATABASE IF EXISTS " + m_own.name);
        if (with.isEmpty()) {
            run("server", m_server.name, "CREATE DATABASE " + m_own.name);
            return true;
        }
        QSqlQuery made(QSqlDatabase::database("server"));
        if (!made.exec("CREATE DATABASE " + m_own.name + ' ' + with)) {
            m_refusal = made.lastError().text();
            m_own.name.clear();
            return false;
        }
        return true;
    }
    // Why the server refused the last create(with).
    QString refusal() const { return m_refusal; }
    void drop()
    {
        if (m_own.name.isEmpty())
            return;
        QSqlDatabase::removeDatabase("test_" + m_own.name);
        run("server", m_server.name, "DROP DATABASE IF EXISTS " + m_own.name + " WITH (FORCE)");
        QSqlDatabase::removeDatabase("server");
        m_own.name.clear();
    }
    QString url() const { return m_own.toString(); }

    // A statement on a connection of the test's own to the scratch database, beside the
    // program's.
    QSqlQuery admin(const QString &sql) { return run("test_" + m_own.name, m_own.name, sql); }
    QSqlQuery run(const QString &connection, const QString &database, const QString &sql)
    {
        QSqlDatabase db = QSqlDatabase::contains(connection)
                              ? QSqlDatabase::database(connection)
                              : QSqlDatabase::addDatabase("QPSQL", connection);
        if (!db.isOpen()) {
            db.setHostName(m_server.host);
            db.setPort(m_server.port > 0 ? m_server.port : 5432);
            db.setDatabaseName(database);
            db.setUserName(m_server.user);
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q;
    }

private:
    ServerAddress m_server, m_own;
    QString m_refusal;
    static inline int s_count = 0;
};

inline const char *NoTestServer =
    "KADRIX_TEST_POSTGRES_URL is not set (scripts/with-postgres CMD sets it to a throwaway server)";

// Where one test's database goes: foto.sqlite in the test's folder, or on the server a scratch
// database of its own; empty when the tests run on the server and none is named (skip).
inline QString testDatabase(const QTemporaryDir &dir, ScratchServerDatabase &server)
{
    if (!onServer())
        return dir.filePath("foto.sqlite");
    return server.create() ? server.url() : QString();
}

} // namespace kadrix::test

#define KADRIX_FILE_ONLY()                                                                         \
    do {                                                                                           \
        if (::kadrix::test::onServer())                                                            \
            GTEST_SKIP() << "about the SQLite file";                                               \
    } while (false)

// Readable values in GoogleTest's failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QVariant &v, std::ostream *os)
{
    if (v.isNull())
        *os << "Null";
    else
        *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
