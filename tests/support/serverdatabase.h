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

#include "core/store/database.h"
#include "core/error.h"
#include "core/settings.h"
#include "support/teststore.h"

#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace kadrix::test {

class ServerDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings::resetOverrides();
        Database::close();
        if (!m_scratch.create())
            GTEST_SKIP() << NoTestServer;
        m_url = m_scratch.url();
    }
    void TearDown() override
    {
        Database::close();
        m_scratch.drop();
    }

    // A statement on a connection of the test's own to the test's database, beside the
    // program's.
    QSqlQuery admin(const QString &sql) { return m_scratch.admin(sql); }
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
    ScratchServerDatabase m_scratch;
};

} // namespace kadrix::test
