#include "app/runcommand.h"
#include "core/store/database.h"
#include "core/password.h"
#include "core/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sstream>

using namespace kadrix;

namespace {

// Runs the command line in-process with the given standard input.
int run(const QStringList &args, const std::string &input = {})
{
    return test::runCommand(args, nullptr, input);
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
                  "demo-pass\n"),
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

// The help lists every command in order, then the global options once.
TEST_F(CommandLineTest, HelpListsTheCommandsInOrderThenTheGlobalOptionsOnce)
{
    testing::internal::CaptureStdout();
    ASSERT_EQ(run({"--help"}), 0);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(out.count("Usage:"), 1);
    EXPECT_EQ(out.count("Global options:"), 1);
    qsizetype at = 0;
    for (const char *command :
         {"kadrix init", "kadrix demo", "kadrix report", "kadrix import", "kadrix export",
          "kadrix backup", "kadrix check", "kadrix restore-access", "kadrix migrate",
          "Global options:", "Layouts and their parameters:"}) {
        const qsizetype next = out.indexOf(command, at);
        EXPECT_GT(next, at) << command << "\n" << out.toStdString();
        at = std::max(at, next);
    }
}

// "--name VALUE" and "--name=VALUE" are one option; an option given twice is refused, but
// a repeatable one (a report's --param).
TEST_F(CommandLineTest, OptionsTakeTheirValueEitherWayAndOnlyOnce)
{
    const QString db = dir.filePath("foto.sqlite");
    ASSERT_EQ(run({"init", "--database=" + db, "--admin=Анна"}, "тайна анны\n"), 0);
    const QString pdf = dir.filePath("w.pdf");
    const QList<QPair<QStringList, QString>> twice = {
        {{"check", "--database", db, "--database", db}, "--database is given more than once"},
        {{"check", "--database=" + db, "--database", db}, "--database is given more than once"},
        {{"--settings", "a.ini", "check", "--settings", "b.ini"}, "--settings is given more"},
        {{"report", "TfmShowKass", "--database", db, "--param", "d1=2026-03-15", "--pdf", pdf,
          "--pdf", pdf},
         "--pdf is given more than once"},
        {{"export", "--from", "2026-03-01", "--to", "2026-03-31", "--create-templates",
          "--create-templates"},
         "--create-templates is given more than once"},
    };
    for (const auto &[args, message] : twice) {
        SCOPED_TRACE(args.join(' ').toStdString());
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(args), 2);
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(err.contains(message)) << err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(pdf));
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"check", "--database=" + db}), 0);
    testing::internal::GetCapturedStdout();
}

// Refused arguments exit with 2, say why on standard error and create nothing.
TEST_F(CommandLineTest, RefusedArgumentsSayWhy)
{
    const QString db = dir.filePath("foto.sqlite");
    const QString longName = QString(28, QChar(u'я'));
    const QList<QPair<QStringList, QString>> cases = {
        {{"init", "--database", db, "--admin", longName}, "has 28 characters; at most 20 fit"},
        {{"demo", "--database", db, "--admin", longName}, "has 28 characters; at most 20 fit"},
        {{"demo", "--database", db, "--admin", "a", "--orders", "10000001"},
         "--orders 10000001 is too large"},
        {{"demo", "--database", db, "--admin", "a", "--clients", "99999999999999"}, "too large"},
        {{"--settings", dir.filePath("missing.ini"), "init", "--database", db, "--admin", "a"},
         "settings file not found: " + dir.filePath("missing.ini")},
        {{"init", "--database", db, "--admin", "a", "--settings", dir.path()},
         "cannot read the settings file"},
        {{"report", "TNakladnaVozv", "--settings", dir.filePath("missing.ini"), "--param", "kod=1",
          "--pdf", dir.filePath("x.pdf")},
         "settings file not found"},
    };
    for (const auto &[args, message] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        testing::internal::CaptureStderr();
        const int rc = run(args, "pw\n");
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(rc, 2);
        EXPECT_TRUE(err.startsWith("kadrix: ") && err.contains(message)) << err.toStdString();
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "nothing is created";
    }
    // A name of exactly the field's width is stored whole and signs in.
    const QString twenty = QString(20, QChar(u'я'));
    ASSERT_EQ(run({"init", "--database", db, "--admin", twenty}, "long-password\n"), 0);
    Database::open(db);
    EXPECT_EQ(Database::scalar("SELECT UserName FROM users").toString(), twenty);
}

// Each command tells its own usage; a value that looks like a request for help is a value.
TEST_F(CommandLineTest, EachCommandPrintsItsOwnUsage)
{
    const QList<std::tuple<QStringList, QStringList, QStringList>> cases = {
        {{"init", "--help"},
         {"kadrix init --database PATH --admin NAME", "--settings FILE"},
         {"demo", "report"}},
        {{"init", "-h", "--database", "x"}, {"init --database PATH"}, {"demo"}},
        {{"demo", "--help"},
         {"demo --database PATH --admin NAME", "--movements N"},
         {"kadrix init", "report"}},
        {{"report", "--help"},
         {"kadrix report NAME", "TNakladnaVozv", "FILE - is standard output"},
         {"kadrix init", "kadrix demo"}},
        {{"import", "--database", "x", "--help"}, {"kadrix import"}, {"kadrix export"}},
        {{"export", "-h"}, {"kadrix export"}, {"kadrix import"}},
        {{"backup", "--database", "x", "--help"}, {"kadrix backup"}, {"kadrix import"}},
        {{"--help"}, {"kadrix init", "kadrix demo", "kadrix report", "TNakladnaVozv"}, {}},
        {{"--database", "x", "-h"}, {"kadrix init", "kadrix demo"}, {}},
    };
    for (const auto &[args, present, absent] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        testing::internal::CaptureStdout();
        EXPECT_EQ(run(args), 0);
        const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
        for (const QString &text : present)
            EXPECT_TRUE(out.contains(text)) << text.toStdString() << "\n" << out.toStdString();
        for (const QString &text : absent)
            EXPECT_FALSE(out.contains(text)) << text.toStdString() << "\n" << out.toStdString();
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }

    const QString db = dir.filePath("foto.sqlite");
    ASSERT_EQ(run({"init", "--database", db, "--admin", "-h"}, "long-password\n"), 0);
    Database::open(db);
    EXPECT_EQ(Database::scalar("SELECT UserName FROM users").toString(), "-h");
    Database::close();
    const QString demo = dir.filePath("demo.sqlite");
    EXPECT_EQ(run({"demo", "--database", demo, "--admin", "a", "--clients", "-h"}, "pw\n"), 2);
    EXPECT_FALSE(QFileInfo::exists(demo));
}

// Killed or interrupted while it fills the shop, demo leaves no file at the target: the
// database is built beside it and renamed into place only when complete.
TEST_F(CommandLineTest, AnInterruptedDemoLeavesNoDatabase)
{
    for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const QDir folder(dir.filePath(QString::number(signal)));
        ASSERT_TRUE(folder.mkpath("."));
        const QString db = folder.filePath("foto.sqlite");
        QProcess demo;
        demo.start(KADRIX_EXECUTABLE,
                   {"demo", "--database", db, "--admin", "admin", "--clients", "20000", "--orders",
                    "200000", "--sales", "200000", "--movements", "100000"});
        ASSERT_TRUE(demo.waitForStarted());
        demo.write("demo-pass\n");
        demo.closeWriteChannel();
        demo.waitForBytesWritten();
        // Wait until the build has begun, then a little more for rows to be written.
        QElapsedTimer waited;
        waited.start();
        while (folder.isEmpty() && waited.elapsed() < 30000 && demo.state() == QProcess::Running)
            QThread::msleep(5);
        ASSERT_FALSE(folder.isEmpty()) << "the demo did not begin";
        QThread::msleep(300);
        ASSERT_EQ(demo.state(), QProcess::Running) << "the demo ended before it was interrupted";
        ::kill(pid_t(demo.processId()), signal);
        ASSERT_TRUE(demo.waitForFinished(30000));
        EXPECT_EQ(demo.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(QFileInfo::exists(db));
        if (signal != SIGKILL)
            EXPECT_TRUE(folder.isEmpty()) << folder.entryList().join(' ').toStdString();
        // The same command can be run again; it is not refused as an existing database.
        EXPECT_EQ(run({"init", "--database", db, "--admin", "admin"}, "long-password\n"), 0);
        EXPECT_TRUE(QFile::remove(db));
    }
}

} // namespace
