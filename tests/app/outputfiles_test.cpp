// Every file the program writes for someone meets the same rules at its name: a PDF, a CSV,
// a backup, the daily copy.

#include "app/runcommand.h"
#include "core/store/backup.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/error.h"
#include "core/outputfile.h"
#include "core/report/reportdocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kadrix;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

class OutputFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = m_dir.filePath("foto.sqlite");
        ASSERT_EQ(test::runCommand({"init", "--database", m_db, "--admin", "boss"}, nullptr,
                                   "secret12\n"),
                  0);
    }
    void TearDown() override { Database::close(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_db;
};

// One table of output options × what stands at the name. A refusal (exit 2) leaves what was
// there byte for byte, a link a link and a FIFO a FIFO.
TEST_F(OutputFilesTest, EveryOutputOptionMeetsTheSameRulesAtItsName)
{
    enum What { Link, OtherFile, OwnKind, DatabaseCopy, Fifo, CompanionName };
    struct Option
    {
        const char *name;
        QStringList args; // the command, the file's option last
        QByteArray ownKind;
        bool replacesOwnKind;
        bool writesIntoFifo;
    };
    const Option options[] = {
        {"--pdf", {"report", "TSkladOst", "--database", m_db, "--pdf"}, "%PDF-1.4 old", true, true},
        {"--csv",
         {"report", "TSkladOst", "--database", m_db, "--csv"},
         "\xEF\xBB\xBFold",
         true,
         true},
        {"backup --to", {"backup", "--database", m_db, "--to"}, {}, false, false},
    };
    const QByteArray database = contentOf(m_db);
    int n = 0;
    for (const Option &option : options) {
        for (What what : {Link, OtherFile, OwnKind, DatabaseCopy, Fifo, CompanionName}) {
            if (what == OwnKind && option.ownKind.isEmpty())
                continue;
            SCOPED_TRACE(QString("%1, case %2").arg(option.name).arg(int(what)).toStdString());
            const QString target = file(
                QString("out%1%2").arg(++n).arg(what == CompanionName ? ".sqlite-journal" : ""));
            const QString victim = file(QString("victim%1").arg(n));
            int reader = -1;
            switch (what) {
            case Link:
                writeFile(victim, "keep me");
                ASSERT_TRUE(QFile::link(victim, target));
                break;
            case OtherFile:
                writeFile(target, "keep me");
                break;
            case OwnKind:
                writeFile(target, option.ownKind);
                break;
            case DatabaseCopy:
                writeFile(target, database);
                break;
            case Fifo:
                ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
                reader = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
                ::fcntl(reader, F_SETPIPE_SZ, 1 << 20);
                break;
            case CompanionName:
                break;
            }
            const QByteArray before = what == Fifo ? QByteArray() : contentOf(target);
            const bool written = (what == OwnKind && option.replacesOwnKind) ||
                                 (what == Fifo && option.writesIntoFifo);
            const int rc = test::runCommand(option.args + QStringList{target});
            EXPECT_EQ(rc, written ? 0 : 2);
            if (what == Fifo) {
                QByteArray received;
                char buffer[65536];
                for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
                    received.append(buffer, got);
                ::close(reader);
                EXPECT_EQ(received.isEmpty(), !written);
                EXPECT_TRUE(S_ISFIFO(modeOf(target))) << "the FIFO was replaced";
            } else if (what == CompanionName) {
                EXPECT_FALSE(QFileInfo::exists(target));
            } else if (written) {
                EXPECT_NE(contentOf(target), before);
                EXPECT_TRUE(contentOf(target).startsWith(option.ownKind.left(3)));
            } else {
                EXPECT_EQ(contentOf(target), before);
            }
            if (what == Link) {
                EXPECT_TRUE(QFileInfo(target).isSymLink());
                EXPECT_EQ(contentOf(victim), "keep me");
            }
        }
    }
    EXPECT_EQ(contentOf(m_db), database);
    // Nothing half-made is left beside the targets.
    EXPECT_TRUE(QDir(m_dir.path())
                    .entryList(QDir::Hidden | QDir::Files)
                    .filter("-")
                    .filter(QRegularExpression("^\\."))
                    .isEmpty());
}

// The database, its backups and daily copies hold password verifiers and clients' phones:
// they are the owner's alone whatever the umask; a PDF or CSV follows the umask.
TEST_F(OutputFilesTest, PrivateFilesAreTheOwnersAloneAndDocumentsFollowTheUmask)
{
    const mode_t saved = ::umask(022);
    const QString db = file("made.sqlite");
    ASSERT_EQ(
        test::runCommand({"init", "--database", db, "--admin", "boss"}, nullptr, "secret12\n"), 0);
    Database::open(db); // its log and shared memory are made now
    Database::close();
    const QString copy = file("copy.sqlite");
    ASSERT_EQ(test::runCommand({"backup", "--database", db, "--to", copy}), 0);
    const QString daily = Backup::dailyCopy(db, file("backups"), QDate(2026, 3, 15)).made;
    const QString pdf = file("stock.pdf"), csv = file("stock.csv");
    ASSERT_EQ(
        test::runCommand({"report", "TSkladOst", "--database", db, "--pdf", pdf, "--csv", csv}), 0);
    ::umask(saved);
    for (const QString &path : {db, copy, daily}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(modeOf(path) & 0777, 0600u);
    }
    for (const char *suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(db + suffix))
            EXPECT_EQ(modeOf(db + suffix) & 0077, 0u) << suffix;
    for (const QString &path : {pdf, csv}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(modeOf(path) & 0777, 0644u);
    }
}

// The daily copy's name is the program's own; a link put there is not written through, and
// the folder's earlier copies stay.
TEST_F(OutputFilesTest, TheDailyCopyIsNotWrittenThroughALink)
{
    const QString folder = file("backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString victim = file("victim");
    const QDate day(2026, 3, 15);
    const QString name = QDir(folder).filePath(Backup::dailyName(m_db, day));
    ASSERT_TRUE(QFile::link(victim, name)); // a link to a file yet to be made
    EXPECT_THROW(Backup::dailyCopy(m_db, folder, day), Error);
    EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo(name).isSymLink());
}

} // namespace

namespace {

// What a backup or daily copy killed midway (kill -9) leaves in the folder: its temporary
// copy with the database's companions, and the uncompressed copy a daily copy builds from.
// The next backup or daily copy into the folder removes those of a process that is gone,
// and leaves alone those of a process still at work, those another machine is writing into a
// shared folder, and everything else there.
TEST_F(OutputFilesTest, TheNextCopyRemovesWhatAKilledOneLeftBehind)
{
    QProcess gone, working;
    gone.start("/bin/true");
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 goneId = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    working.start("/bin/cat"); // at work until its input ends
    ASSERT_TRUE(working.waitForStarted());
    const QString folder = file("backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Named as the program names them, with another process's id or another machine's mark.
    const auto nameOf = [&](const QString &target, qint64 pid, bool otherMachine = false) {
        QString prefix = OutputFile::temporaryPrefix(target);
        prefix.replace(QString("-%1-").arg(::getpid()), QString("-%1-").arg(pid));
        if (otherMachine) {
            const qsizetype at = prefix.indexOf("-kadrix-") + 8;
            prefix.replace(at, 8, prefix.mid(at, 8) == "00000000" ? "11111111" : "00000000");
        }
        return prefix;
    };
    const QString daily = QDir(folder).filePath(Backup::dailyName(m_db, QDate(2026, 3, 15)));
    const QString left = nameOf(folder + "/copy.sqlite", goneId) + "a1B2c3";
    const QString plain = nameOf(daily, goneId) + "d4E5f6.sqlite";
    const QStringList leftovers = {left, left + "-journal", left + "-wal", plain,
                                   nameOf(folder + "/" + plain, goneId) + "g7H8i9"};
    const QStringList kept = {nameOf(folder + "/other.sqlite", working.processId()) + "j1K2l3",
                              nameOf(folder + "/other.sqlite", goneId, true) + "m4N5o6", ".notes",
                              "notes.txt"};
    const std::function<void()> copies[] = {
        [&] {
            EXPECT_EQ(
                test::runCommand({"backup", "--database", m_db, "--to", folder + "/copy.sqlite"}),
                0);
        },
        [&] { EXPECT_FALSE(Backup::dailyCopy(m_db, folder, QDate(2026, 3, 16)).made.isEmpty()); },
    };
    for (const auto &copy : copies) {
        for (const QString &name : leftovers + kept)
            writeFile(QDir(folder).filePath(name), "half");
        copy();
        const QStringList there = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : leftovers)
            EXPECT_FALSE(there.contains(name)) << name.toStdString();
        for (const QString &name : kept)
            EXPECT_TRUE(there.contains(name)) << name.toStdString();
    }
    working.closeWriteChannel();
    working.waitForFinished();
}

} // namespace
