#include "support/harness.h"

#include "core/store/backup.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/journal/journal.h"
#include "core/journal/journalhead.h"
#include "core/settings.h"
#include "shell/dailybackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class DailyBackupTest : public ScreenTest
{
protected:
    QDir backups() const
    {
        return QDir(QFileInfo(databasePath()).absoluteDir().filePath("backups"));
    }
    QStringList copies() const { return backups().entryList({"foto-*"}, QDir::Files, QDir::Name); }
    QString daily(const QDate &day) const { return Backup::dailyName(databasePath(), day); }
    static QStringList backupRows()
    {
        QStringList rows;
        Database::read("SELECT Text FROM journal WHERE Kind = ? ORDER BY \"rowid\"",
                       {Journal::Backup},
                       [&](const QSqlQuery &q) { rows << q.value(0).toString(); });
        return rows;
    }
};

// The copy is taken beside the work, checked and compressed; the rotation keeps the newest of
// each of the last days, weeks and months (older uncompressed copies counted with the rest),
// and the documented command gives the database back.
TEST_F(DailyBackupTest, TheFirstSignInOfTheDayKeepsACompressedCopyByTheRotation)
{
    KADRIX_FILE_ONLY();
    Settings::setBackupKeep("daily", 2);
    Settings::setBackupKeep("weekly", 2);
    Settings::setBackupKeep("monthly", 2);
    // Earlier copies from New Year's Day on, those of January uncompressed; today is Sunday
    // 2026-03-15.
    QDir().mkpath(backups().path());
    for (QDate d(2026, 1, 1); d < Clock::today(); d = d.addDays(1)) {
        QString name = daily(d);
        if (d.month() == 1)
            name.chop(3);
        QFile f(backups().filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    waitForDailyBackup();
    // Today and yesterday; the last day of last week; the last of February.
    const QString today = daily(Clock::today());
    EXPECT_EQ(copies(), (QStringList{daily({2026, 2, 28}), daily({2026, 3, 8}),
                                     daily({2026, 3, 14}), today}));
    EXPECT_EQ(backupRows(), QStringList{"Ежедневная резервная копия: " + today});

    QProcess gunzip;
    gunzip.setWorkingDirectory(backups().path());
    gunzip.start("gunzip", {"-k", today});
    ASSERT_TRUE(gunzip.waitForFinished(30000));
    ASSERT_EQ(gunzip.exitCode(), 0) << gunzip.readAllStandardError().toStdString();
    const QString restored = backups().filePath("foto-2026-03-15.sqlite");
    EXPECT_EQ(Backup::integrityCheck(restored), QStringList{"ok"});
    EXPECT_LT(QFileInfo(backups().filePath(today)).size(), QFileInfo(restored).size());
    QFile::remove(restored);
    // Beside the copies, the journal's head as the copy's row left it, for the check.
    const auto heads = [&] {
        QFile f(JournalHead::fileIn(backups().path(), databasePath()));
        return f.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    };
    const JournalHead::Head head = JournalHead::current();
    ASSERT_EQ(heads().size(), 1);
    EXPECT_TRUE(heads().first().endsWith(QString(" %1 %2").arg(head.row).arg(head.hash)))
        << heads().first().toStdString();
    EXPECT_GT(head.row, 0);

    // Later the same day: nothing new.
    const QDateTime made = QFileInfo(backups().filePath(today)).lastModified();
    runDailyBackup(nullptr);
    waitForDailyBackup();
    EXPECT_EQ(QFileInfo(backups().filePath(today)).lastModified(), made);
    EXPECT_EQ(backupRows().size(), 1);
    EXPECT_EQ(heads().size(), 1);
}

TEST_F(DailyBackupTest, AFailedCopyIsShownOnceAndNeverBlocksWork)
{
    KADRIX_FILE_ONLY();
    // The backup folder cannot be made: a file stands in its place.
    const QString blocked = QFileInfo(databasePath()).absoluteDir().filePath("blocked");
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Settings::setBackupFolder(blocked);
    expectMessage(QRegularExpression("^Резервная копия базы данных не сделана"),
                  QMessageBox::Warning, QMessageBox::Ok);
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    EXPECT_TRUE(findScreen("TTopForm")->isVisible());
    waitForDailyBackup();
    runDailyBackup(nullptr); // tried again, not shown again
    waitForDailyBackup();
    expectAllShown();
}

} // namespace
