#include "app/commandline.h"
#include "core/database.h"
#include "core/password.h"
#include "core/settings.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace kadrix;

namespace {

// Runs the command line in-process with the given standard input.
int run(QStringList args, const std::string &input = {})
{
    args.prepend("kadrix");
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::istringstream in(input);
    std::streambuf *saved = std::cin.rdbuf(in.rdbuf());
    const int rc = runCommandLine(int(argv.size() - 1), argv.data());
    std::cin.rdbuf(saved);
    Database::close();
    return rc;
}

class CommandLineTest : public ::testing::Test
{
protected:
    void TearDown() override { Settings::resetOverrides(); }
    QTemporaryDir dir;
};

TEST_F(CommandLineTest, InitCreatesTheDatabaseWithTheFirstAdministrator)
{
    const QString db = dir.filePath("foto.sqlite");
    // An administrator's password has 8 characters or more and is not the name.
    for (const char *weak : {"1\n", "тайна\n", "АННА-1234\n"}) {
        SCOPED_TRACE(weak);
        EXPECT_EQ(run({"init", "--database", db, "--admin", "Анна-1234"}, weak), 2);
        EXPECT_FALSE(QFileInfo::exists(db));
    }
    ASSERT_EQ(run({"init", "--database", db, "--admin", "Анна"}, "тайна анны\n"), 0);
    Database::open(db);
    QSqlQuery q = Database::exec("SELECT UserName, Passw, UserType, Dopusk FROM users");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Анна");
    EXPECT_TRUE(Password::verify(q.value(1).toString(), "тайна анны"));
    EXPECT_EQ(q.value(2).toString(), "A");
    EXPECT_EQ(q.value(3).toInt(), 1);
    Database::close();
    // Never over an existing database.
    EXPECT_NE(run({"init", "--database", db, "--admin", "Другой"}, "x\n"), 0);
    Database::open(db);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM users").toInt(), 1);
}

TEST_F(CommandLineTest, BadOptionsExitNonZeroAndCreateNothing)
{
    const QString db = dir.filePath("foto.sqlite");
    const QList<QStringList> bad = {
        {"init", "--database", db},                                   // no administrator
        {"init", "--admin", "a"},                                     // no database
        {"init", "--database", db, "--admin"},                        // option without value
        {"init", "--database", db, "--admin", "a", "--extra"},        // unknown option
        {"demo", "--database", db, "--admin", "a", "--clients", "x"}, // not a number
        {"demo", "--database", db, "--admin", "a", "--sales", "-3"},  // negative
        {"frobnicate"},                                               // unknown command
    };
    for (const QStringList &args : bad) {
        EXPECT_NE(run(args, "pw\n"), 0) << args.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(db)) << args.join(' ').toStdString();
    }
    // No password on standard input.
    EXPECT_NE(run({"init", "--database", db, "--admin", "a"}, ""), 0);
    EXPECT_FALSE(QFileInfo::exists(db));
}

TEST_F(CommandLineTest, DemoFillsAShopOfTheAskedSize)
{
    const QString db = dir.filePath("demo.sqlite");
    ASSERT_EQ(run({"demo", "--database", db, "--admin", "admin", "--clients", "40", "--orders",
                   "200", "--sales", "150", "--movements", "300"},
                  "pw\n"),
              0);
    Database::open(db);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient").toInt(), 40);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM hisfoto").toInt(), 200);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM prosklad").toInt(), 150);
    EXPECT_EQ(Database::scalar("SELECT AUTO FROM genauto").toInt(),
              Database::scalar("SELECT MAX(Ko) FROM (SELECT Ko FROM hisfoto UNION SELECT Ko FROM "
                               "prosklad UNION SELECT Ko FROM nakladna)")
                  .toInt());
}

TEST_F(CommandLineTest, HelpListsTheCommands)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"--help"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char *word : {"init", "demo", "report", "--settings", "--database", "TNakladnaVozv"})
        EXPECT_NE(out.find(word), std::string::npos) << word;
}

} // namespace
