#include "exchange/dbfbytes.h"

#include "app/runcommand.h"
#include "core/store/database.h"
#include "core/dbf/dbffile.h"
#include "core/settings.h"
#include "support/teststore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace kadrix;
using namespace kadrix::test;

namespace {

int run(const QStringList &args, std::string *out = nullptr, const std::string &input = {})
{
    return test::runCommand(args, out, input);
}

class ExchangeCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = testDatabase(m_dir, m_server);
        if (m_db.isEmpty())
            GTEST_SKIP() << NoTestServer;
        ASSERT_EQ(run({"init", "--database", m_db, "--admin", "admin"}, nullptr, "secret12\n"), 0);
    }
    void TearDown() override
    {
        Database::close();
        m_server.drop();
        Settings::resetOverrides();
    }
    QTemporaryDir m_dir;
    ScratchServerDatabase m_server;
    QString m_db;
};

TEST_F(ExchangeCommandTest, ImportAndExportRunWithoutAWindow)
{
    const QString delivery = m_dir.filePath("in0001.dbf");
    writeFile(delivery, dbfBytes(deliveryColumns(), {{"A1", "Альбом", "шт", "5", "100"},
                                                     {"B2", "Рамка", "шт", "2", "30"}}));
    std::string out;
    ASSERT_EQ(run({"import", "--database", m_db, "--file", delivery}, &out), 0);
    EXPECT_NE(out.find("Imported 2 lines for admin"), std::string::npos) << out;
    Database::open(m_db);
    // Staged for the administrator, who confirms them on the inflow screen.
    const int admin = Database::scalar("SELECT UserId FROM users WHERE UserName = 'admin'").toInt();
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM insklad WHERE Userid = ? AND Sessionid = ?",
                               {admin, -admin})
                  .toInt(),
              2);
    Database::close();
    // An operator who is not there gets no lines, and the waiting ones stay.
    EXPECT_EQ(run({"import", "--database", m_db, "--file", delivery, "--user", "nobody"}), 1);

    // A broken file fails the run and leaves the lines as they were.
    writeFile(delivery, "garbage");
    EXPECT_EQ(run({"import", "--database", m_db, "--file", delivery}), 1);
    Database::open(m_db);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM insklad").toInt(), 2);
    Database::close();

    const QString folder = m_dir.filePath("out");
    QDir().mkpath(folder);
    EXPECT_EQ(run({"export", "--database", m_db, "--from", "2026-01-01", "--to", "2026-12-31",
                   "--folder", folder}),
              1); // no templates yet
    ASSERT_EQ(run({"export", "--database", m_db, "--from", "2026-01-01", "--to", "2026-12-31",
                   "--folder", folder, "--create-templates"},
                  &out),
              0);
    EXPECT_NE(out.find("Exported 0 movements and 0 sales"), std::string::npos) << out;
    EXPECT_EQ(DbfFile(folder + "/tovar1c.DBF").rowCount(), 0);

    // Bad arguments exit with 2; each command has its own usage.
    EXPECT_EQ(run({"export", "--database", m_db, "--from", "yesterday", "--to", "2026-12-31"}), 2);
    EXPECT_EQ(run({"import", "--database", m_db}), 2);
    ASSERT_EQ(run({"import", "--help"}, &out), 0);
    EXPECT_NE(out.find("kadrix import"), std::string::npos);
    EXPECT_EQ(out.find("kadrix export"), std::string::npos);
}

} // namespace
