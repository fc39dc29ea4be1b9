#include "dailybackup.h"

#include "core/backup.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/dialect.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/journalhead.h"
#include "core/settings.h"
#include "ui/messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>

namespace kadrix {

void runDailyBackup(QWidget *parent)
{
    static bool warned = false;
    // A server's database is copied by the server's own backups (pg_dump), not by a workstation.
    if (!Database::isOpen() || Database::dialect().isServer())
        return;
    QProgressDialog progress("Резервная копия базы данных…", QString(), 0, 100, parent);
    progress.setObjectName("BackupProgress");
    progress.setWindowTitle(Messages::title());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(700);
    progress.setAutoClose(true);
    try {
        const QString made =
            Backup::dailyCopy(Database::path(), Settings::backupFolder(), Clock::today(), 30,
                              [&](int done, int total) {
                                  progress.setValue(total > 0 ? done * 100 / total : 0);
                                  QCoreApplication::processEvents();
                              });
        progress.setValue(100);
        if (!made.isEmpty()) {
            Journal::record(Journal::Backup, {}, 0,
                            "Ежедневная резервная копия: " + QFileInfo(made).fileName());
            JournalHead::keep(Settings::backupFolder(), Database::path());
        }
    } catch (const Error &e) {
        progress.cancel();
        if (!warned) {
            warned = true;
            Messages::warning(QString("Резервная копия базы данных не сделана:\r\n%1\r\n"
                                      "Работать можно; копия будет сделана при следующем входе.")
                                  .arg(e.message()),
                              parent);
        }
    }
}

} // namespace kadrix
