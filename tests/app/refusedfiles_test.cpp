// A file the program refuses as its database is left as it was by every command: nothing
// written into it, nothing made beside it (no log, shared memory or journal), and the refusal
// says what the file is. A damaged database is refused by the commands that write into it or
// print from it, before they do.

#include "app/runcommand.h"
#include "core/store/database.h"
#include "support/refusedfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace kadrix;
using namespace kadrix::test;

namespace {

// Runs a command; its exit code, and what it said on the error stream.
int runTold(const QStringList &args, std::string &told, const std::string &input = {})
{
    std::ostringstream err;
    std::streambuf *saved = std::cerr.rdbuf(err.rdbuf());
    std::string out;
    const int rc = runCommand(args, &out, input);
    std::cerr.rdbuf(saved);
    told = err.str() + out;
    return rc;
}

class RefusedFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ours = m_dir.filePath("ours.sqlite");
        ASSERT_EQ(
            runCommand({"init", "--database", m_ours, "--admin", "boss"}, nullptr, "secret12\n"),
            0);
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("out"));
    }
    void TearDown() override { Database::close(); }

    // Every command that opens the database, the database's path last but one.
    QList<QStringList> commands() const
    {
        const QString out = m_dir.filePath("out");
        return {
            {"check"},
            {"backup", "--to", out + "/copy.sqlite"},
            {"import", "--file", out + "/delivery.dbf"},
            {"export", "--from", "2026-03-01", "--to", "2026-03-31", "--folder", out},
            {"report", "TSkladOst", "--pdf", out + "/stock.pdf"},
            {"restore-access", "--user", "boss", "--admin", "boss"},
        };
    }

    QTemporaryDir m_dir;
    QString m_ours;
};

TEST_F(RefusedFilesTest, EveryCommandLeavesARefusedFileAndItsFolderAsTheyWere)
{
    RefusedFileMaker maker;
    int n = 0;
    for (const RefusedKind &kind : RefusedKinds) {
        const QString folder = m_dir.filePath(QString("case%1").arg(++n));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + "/shop.sqlite";
        maker.make(kind, path, m_ours);
        const auto before = folderState(folder);
        // One command after the other on the same file: each finds it as it was made.
        for (const QStringList &command : commands()) {
            SCOPED_TRACE(QString("%1: %2").arg(kind.what, command.first()).toStdString());
            std::string told;
            const int rc = runTold(command + QStringList{"--database", path}, told, "secret12\n");
            EXPECT_EQ(rc, 1) << told;
            EXPECT_NE(told.find(kind.message), std::string::npos) << told;
            EXPECT_EQ(folderState(folder), before) << told;
            EXPECT_TRUE(folderState(m_dir.filePath("out")).isEmpty()) << told;
        }
        maker.stopHolder();
    }
}

// The clients' page zeroed on the disk: `import` writes nothing into the file, `report`
// prints nothing from it, and neither makes anything beside it; `check` lists what it found.
TEST_F(RefusedFilesTest, ADamagedDatabaseIsNeitherWrittenNorPrinted)
{
    const QString shop = m_dir.filePath("shop.sqlite");
    ASSERT_TRUE(QFile::copy(m_ours, shop));
    RefusedFileMaker::run("python3", {"-c",
                                      "import sqlite3, sys\n"
                                      "c = sqlite3.connect(sys.argv[1])\n"
                                      "page = c.execute(\"SELECT rootpage FROM sqlite_schema WHERE "
                                      "name = 'klient'\").fetchone()[0]\n"
                                      "size = c.execute('PRAGMA page_size').fetchone()[0]\n"
                                      "c.close()\n"
                                      "f = open(sys.argv[1], 'r+b')\n"
                                      "f.seek((page - 1) * size)\n"
                                      "f.write(bytes(size))\n",
                                      shop});
    // Damaged long ago, and nobody at work on it since.
    {
        QFile f(shop);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
    }
    ASSERT_FALSE(QFileInfo::exists(shop + "-wal"));
    const auto before = folderState(m_dir.path());
    const QString out = m_dir.filePath("out");
    const struct
    {
        QStringList args;
        int rc;
        const char *told;
    } cases[] = {
        {{"import", "--file", out + "/delivery.dbf"}, 1, "повреждён"},
        {{"report", "TSkladOst", "--pdf", out + "/stock.pdf"}, 1, "повреждён"},
        {{"report", "TSkladOst", "--csv", out + "/stock.csv"}, 1, "повреждён"},
        {{"check"}, 1, "Файл: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        std::string told;
        EXPECT_EQ(runTold(c.args + QStringList{"--database", shop}, told), c.rc) << told;
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_EQ(folderState(m_dir.path()), before);
        EXPECT_TRUE(folderState(out).isEmpty());
    }
}

} // namespace
