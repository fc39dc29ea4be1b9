#include "sessionstate.h"

#include "core/store/database.h"

#include <QRandomGenerator>

namespace kadrix {

int NewSessionKey()
{
    // Positive and within the 32 bits an integer column holds on both stores.
    return int(QRandomGenerator::system()->bounded(1u, 0x7fffffffu));
}

SessionState &SessionState::current()
{
    static SessionState session;
    return session;
}

void SessionState::clear()
{
    current() = SessionState();
}

QString OwnRowsFilter()
{
    return QString("Sessionid = %1").arg(SessionState::current().Session);
}

void EmptyOwnRows(const QString &table)
{
    Database::exec(QString("DELETE FROM \"%1\" WHERE Sessionid = ?").arg(table),
                   {SessionState::current().Session});
}

void EndSessionRows()
{
    Transaction tx;
    for (const char *table : {"insklad", "podarok", "input"})
        EmptyOwnRows(table);
    tx.commit();
}

} // namespace kadrix
