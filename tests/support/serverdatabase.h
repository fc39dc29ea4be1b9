#pragma once

// An empty database on a PostgreSQL server for the tests of the server store:
//
//   class MyTest : public kadrix::test::ServerDatabase {};
//   TEST_F(MyTest, Something) { Database::create(m_url, "admin", "secret"); ... }
//
// The server is the one whose database KADRIX_TEST_POSTGRES_URL names (scripts/with-postgres
// starts a throwaway server and sets it, with PGPASSFILE for its password); without it the
// tests are skipped. Each test gets a database of its own, made on that server and dropped
// after it, so the tests may run in parallel. admin() runs SQL on a connection of the test's
// own to that database, beside the program's.

#include "core/database.h"
#include "core/error.h"
#include "core/serveraddress.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace kadrix::test {

class ServerDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_url = qEnvironmentVariable("KADRIX_TEST_POSTGRES_URL");
        if (m_url.isEmpty())
            GTEST_SKIP() << "KADRIX_TEST_POSTGRES_URL is not set (scripts/with-postgres CMD sets "
                            "it to a throwaway server)";
        Settings::resetOverrides();
        Database::close();
        m_server = ServerAddress::parse(m_url);
        m_own = m_server;
        m_own.name = QString("kadrix_%1_%2")
                         .arg(QCoreApplication::applicationPid())
                         .arg(::testing::UnitTest::GetInstance()->random_seed() ^ ++s_count);
        run("server", m_server.name, "DROP DATABASE IF EXISTS " + m_own.name);
        run("server", m_server.name, "CREATE DATABASE " + m_own.name);
        m_url = m_own.toString();
    }
    void TearDown() override
    {
        Database::close();
        if (m_own.name.isEmpty())
            return;
        QSqlDatabase::removeDatabase("test");
        run("server", m_server.name, "DROP DATABASE IF EXISTS " + m_own.name + " WITH (FORCE)");
        QSqlDatabase::removeDatabase("server");
    }

    // A statement on a connection of the test's own to the test's database, beside the
    // program's.
    QSqlQuery admin(const QString &sql) { return run("test", m_own.name, sql); }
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
    QStringList tables()
    {
        QSqlQuery q = admin("SELECT table_name FROM information_schema.tables WHERE table_schema "
                            "= 'public' ORDER BY table_name");
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QString errorOf(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const Error &e) {
            return e.message();
        }
        return {};
    }

    QString m_url;
    ServerAddress m_server, m_own;
    static inline int s_count = 0;
};

} // namespace kadrix::test
