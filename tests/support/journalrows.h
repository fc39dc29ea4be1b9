#pragma once

// The operation journal as the tests read it: kinds of the rows in the order written.

#include "core/store/database.h"

#include <QSqlQuery>
#include <QStringList>

namespace kadrix::test {

inline QStringList journalKinds()
{
    QStringList kinds;
    QSqlQuery q = Database::exec("SELECT Kind FROM journal ORDER BY \"rowid\"");
    while (q.next())
        kinds << q.value(0).toString();
    return kinds;
}

inline int journalRows()
{
    return Database::scalar("SELECT COUNT(*) FROM journal").toInt();
}

} // namespace kadrix::test
