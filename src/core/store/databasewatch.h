#pragma once

#include <QObject>
#include <QSqlDriver>
#include <QTimer>

namespace kadrix {

// Tells the open lists that another workstation or program committed, without waiting for an
// operator's action: on a server at the server's notification of a commit (each table's change
// counter notifies "kadrix_changes", see Dialect::storeStatements), on a file at a light timer
// that asks SQLite twice a second. othersCommitted() is emitted on the main thread once the
// generations of the tables changed have moved on (Database::noticeOtherWriters), never in
// the middle of an operation or of a read; the table objects refresh themselves on it.
//
// Watches while a database is open for work in a program with an event loop (Database starts
// and stops it); a read-only store (a report, a check) is not watched.
class DatabaseWatch : public QObject
{
    Q_OBJECT
public:
    static DatabaseWatch *instance();

    // How often the file is asked, and how long a server's notifications are gathered before
    // the lists are told.
    static constexpr int FileInterval = 500;
    static constexpr int ServerGathering = 100;

    void start();
    void stop();
    // The store told something that every list should read again (the server's connection
    // was opened again): the lists are told at the next turn of the event loop.
    void announce();

Q_SIGNALS:
    void othersCommitted();

private:
    DatabaseWatch();
    void poll();
    void subscribe();
    void notified(const QString &name, QSqlDriver::NotificationSource source);
    QTimer m_timer;
    bool m_server = false;
    bool m_announce = false;
};

} // namespace kadrix
