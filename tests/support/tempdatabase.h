#pragma once

// A fresh `foto` database in a temporary folder for tests that need no screens:
//
//   class MyTest : public kadrix::test::TempDatabase {};
//   TEST_F(MyTest, Something) { kadrix::Table t("klient.DB"); t.open(); ... }
//
// SetUp creates the database (first administrator "admin", password "secret") and fixes the
// clock at 2026-03-15 10:00:00; TearDown closes and removes it. With KADRIX_TEST_STORE=server
// the database is a fresh one on the test server instead (support/teststore.h), and path() is
// its URL.

#include "core/clock.h"
#include "core/store/database.h"
#include "core/settings.h"
#include "support/teststore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kadrix::test {

class TempDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Settings::resetOverrides();
        Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        m_path = testDatabase(m_dir, m_server);
        if (m_path.isEmpty())
            GTEST_SKIP() << NoTestServer;
        Settings::setDatabasePath(m_path);
        Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0)));
        Database::create(m_path, "admin", "secret");
    }
    void TearDown() override
    {
        Database::close();
        m_server.drop();
        Clock::set({});
        Settings::resetOverrides();
    }
    const QString &path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    ScratchServerDatabase m_server;
    QString m_path;
};

} // namespace kadrix::test
