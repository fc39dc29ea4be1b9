#include "opnumber.h"

#include "core/store/database.h"
#include "core/error.h"

namespace kadrix {

int NextOperationNumber()
{
    // The number is part of the operation that uses it: taken outside one, a failure after it
    // would lose the number or, worse, hand it out twice.
    if (!Transaction::active())
        throw Error("Номер операции берётся только внутри транзакции операции.");
    // One statement reads and moves the counter, so two writers can never take one number.
    QSqlQuery q = Database::exec("UPDATE genauto SET AUTO = AUTO + 1 RETURNING AUTO");
    if (!q.next())
        throw Error("Счётчик операций genauto.db пуст: нет строки.");
    const QVariant number = q.value(0);
    q.finish();
    if (number.isNull())
        throw Error("Счётчик операций genauto.db не содержит числа.");
    return number.toInt();
}

} // namespace kadrix
