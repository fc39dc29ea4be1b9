#include "databasewatch.h"

#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QThread>

#include <utility>

namespace kadrix {

namespace {

const char *const Channel = "kadrix_changes";

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

DatabaseWatch *DatabaseWatch::instance()
{
    // Kept for the whole run; it outlives every database opened in it.
    static DatabaseWatch *const watch = new DatabaseWatch;
    return watch;
}

DatabaseWatch::DatabaseWatch()
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &DatabaseWatch::poll);
}

void DatabaseWatch::start()
{
    stop();
    if (!onMainThread() || !Database::isOpen() || Database::isReadOnly())
        return;
    m_server = Database::dialect().isServer();
    if (m_server) {
        subscribe();
        return;
    }
    m_timer.setSingleShot(false);
    m_timer.start(FileInterval);
}

void DatabaseWatch::subscribe()
{
    QSqlDriver *driver = Database::connection().driver();
    // Subscribed again after a reconnect: the driver forgets its subscriptions at close.
    if (!driver->subscribedToNotifications().contains(Channel))
        driver->subscribeToNotification(Channel);
    connect(driver, &QSqlDriver::notification, this, &DatabaseWatch::notified,
            Qt::UniqueConnection);
}

void DatabaseWatch::notified(const QString &name, QSqlDriver::NotificationSource source)
{
    if (name != Channel || source != QSqlDriver::OtherSource || m_timer.isActive())
        return;
    m_timer.setSingleShot(true);
    m_timer.start(ServerGathering);
}

void DatabaseWatch::stop()
{
    m_timer.stop();
    m_announce = false;
    if (m_server && Database::isOpen())
        disconnect(Database::connection().driver(), nullptr, this, nullptr);
    m_server = false;
}

void DatabaseWatch::announce()
{
    if (!onMainThread() || (!m_server && !m_timer.isActive()))
        return; // not watched
    if (m_server)
        subscribe();
    m_announce = true;
    if (m_server && !m_timer.isActive()) {
        m_timer.setSingleShot(true);
        m_timer.start(0);
    }
}

void DatabaseWatch::poll()
{
    if (!Database::isOpen())
        return;
    bool changed = false;
    try {
        changed = Database::noticeOtherWritersNow();
    } catch (const Error &e) {
        // Told at the operator's next action, which meets the same failure.
        qWarning("Other writers not asked: %s", qPrintable(e.message()));
        return;
    }
    if (!changed && !Database::mayNoticeOtherWriters() && m_server) {
        // Inside an operation: asked again once it is over.
        m_timer.setSingleShot(true);
        m_timer.start(ServerGathering);
        return;
    }
    if (changed || std::exchange(m_announce, false))
        Q_EMIT othersCommitted();
}

} // namespace kadrix
