#include "support/harness.h"

#include "core/backup.h"
#include "core/clock.h"
#include "core/journalhead.h"
#include "core/settings.h"
#include "shell/dailybackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    QStringList copies() const
    {
        return backups().entryList({"foto-*.sqlite"}, QDir::Files, QDir::Name);
    }
};

TEST_F(DailyBackupTest, TheFirstSignInOfTheDayKeepsThirtyDailyCopies)
{
    KADRIX_FILE_ONLY();
    // A month and a day of earlier copies.
    QDir().mkpath(backups().path());
    for (int i = 1; i <= 31; ++i) {
        QFile f(backups().filePath(Backup::dailyName(databasePath(), Clock::today().addDays(-i))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const QString today = Backup::dailyName(databasePath(), Clock::today());
    QStringList kept = copies();
    ASSERT_EQ(kept.size(), 30);
    EXPECT_EQ(kept.last(), today);
    EXPECT_EQ(kept.first(), Backup::dailyName(databasePath(), Clock::today().addDays(-29)));
    EXPECT_EQ(Backup::integrityCheck(backups().filePath(today)), QStringList{"ok"});
    // Beside the copies, the journal's head as the sign-in left it, for the check.
    const auto heads = [&] {
        QFile f(JournalHead::fileIn(backups().path(), databasePath()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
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
    EXPECT_EQ(copies(), kept);
    EXPECT_EQ(QFileInfo(backups().filePath(today)).lastModified(), made);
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
    runDailyBackup(nullptr); // tried again, not shown again
    expectAllShown();
}

} // namespace
