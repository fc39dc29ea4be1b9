#pragma once

// A write the store refuses, for the tests that show an operation leaves nothing half-written:
//
//   failWrites("fail_move", "INSERT", "hissklad", "движение отклонено", "NEW.Kart = 'C'");
//   EXPECT_THROW(RecordSale(...), Error);
//   stopFailing("fail_move", "hissklad");
//
// A trigger named name on table refuses every row of the event ("INSERT", "UPDATE",
// "UPDATE OF Timeopl") for which condition (an SQL test of NEW; none: every row) holds, with
// message in the error. On an SQLite file it is a temporary trigger of the connection; on a
// server a trigger of the test's own database, with a function of the same name.

#include "core/store/database.h"
#include "core/store/dialect.h"

#include <QString>

namespace kadrix::test {

inline void failWrites(const QString &name, const QString &event, const QString &table,
                       const QString &message, const QString &condition = {})
{
    if (!Database::dialect().isServer()) {
        Database::exec(QString("CREATE TEMP TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT "
                               "RAISE(ABORT, '%5'); END")
                           .arg(name, event, table,
                                condition.isEmpty() ? QString() : "WHEN " + condition, message));
        return;
    }
    Database::exec(QString("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RAISE EXCEPTION '%2'; END$$")
                       .arg(name, message));
    Database::exec(
        QString("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW %4 EXECUTE FUNCTION "
                "%1()")
            .arg(name, event, table, condition.isEmpty() ? QString() : "WHEN (" + condition + ")"));
}

inline void stopFailing(const QString &name, const QString &table)
{
    Database::exec(Database::dialect().isServer()
                       ? QString("DROP TRIGGER %1 ON %2").arg(name, table)
                       : QString("DROP TRIGGER %1").arg(name));
}

} // namespace kadrix::test
