#include "dailybackup.h"

#include "core/store/backup.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/journal/journalhead.h"
#include "core/settings.h"
#include "core/store/statistics.h"
#include "ui/messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace kadrix {

namespace {

// The copy beside the work, and what it came to (read once the thread has ended).
struct Running
{
    QThread *thread = nullptr;
    QString database;
    QPointer<QWidget> parent;
    std::optional<Backup::DailyCopy> done;
    QString failure;
};

Running *g_running = nullptr;
bool g_warned = false;

void warnOnce(const QString &text, QWidget *parent)
{
    if (g_warned)
        return;
    g_warned = true;
    Messages::warning(text, parent);
}

// Tells the outcome of the copy that ended, once.
void finish(bool showMessages)
{
    if (!g_running)
        return;
    // (Told right before its thread ends: the wait is for that moment.)
    g_running->thread->wait();
    Running *r = std::exchange(g_running, nullptr);
    r->thread->deleteLater();
    const std::unique_ptr<Running> owned(r);
    if (r->done) {
        // The copy's row goes to the journal of the database copied, if it is still open.
        if (!r->done->made.isEmpty() && Database::isOpen() && Database::path() == r->database) {
            try {
                Journal::record(Journal::Backup, {}, 0,
                                "Ежедневная резервная копия: " +
                                    QFileInfo(r->done->made).fileName());
                JournalHead::keep(QFileInfo(r->done->made).absolutePath(), r->database);
            } catch (const Error &e) {
                r->failure = e.message();
            }
        }
        if (r->failure.isEmpty() && !r->done->warning.isEmpty() && showMessages)
            warnOnce(QString("Резервная копия базы данных сделана, но:\r\n%1.\r\nОсвободите место "
                             "или уменьшите число хранимых копий в настройках.")
                         .arg(r->done->warning),
                     r->parent);
    }
    if (!r->failure.isEmpty() && showMessages)
        warnOnce(QString("Резервная копия базы данных не сделана:\r\n%1\r\n"
                         "Работать можно; копия будет сделана при следующем входе.")
                     .arg(r->failure),
                 r->parent);
}

} // namespace

void runDailyBackup(QWidget *parent)
{
    // A server's database is copied by the server's own backups (pg_dump), not by a workstation.
    if (!Database::isOpen() || Database::dialect().isServer() || g_running)
        return;
    const QString database = Database::path();
    const QString folder = Settings::backupFolder();
    const QDate today = Clock::today();
    if (QFileInfo::exists(QDir(folder).filePath(Backup::dailyName(database, today))))
        return;
    try {
        Statistics::refresh();
    } catch (const Error &e) {
        // The figures wait for the next day: a busy file must not keep the copy from being made.
        qWarning("Statistics not refreshed: %s", qPrintable(e.message()));
    }
    const Backup::Rotation rotation{Settings::backupKeep("daily"), Settings::backupKeep("weekly"),
                                    Settings::backupKeep("monthly")};
    auto *r = new Running;
    r->database = database;
    r->parent = parent;
    r->thread = QThread::create([r, database, folder, today, rotation] {
        try {
            r->done = Backup::dailyCopy(database, folder, today, rotation);
        } catch (const Error &e) {
            r->failure = e.message();
        } catch (const std::exception &e) {
            r->failure = QString::fromLocal8Bit(e.what());
        }
    });
    g_running = r;
    QObject::connect(
        r->thread, &QThread::finished, qApp, [] { finish(true); }, Qt::QueuedConnection);
    static bool atEnd = false;
    if (!std::exchange(atEnd, true))
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { finish(false); });
    r->thread->start(QThread::LowPriority);
}

void waitForDailyBackup()
{
    finish(true);
}

} // namespace kadrix
