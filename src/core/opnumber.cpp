#include "opnumber.h"

#include "dataset.h"
#include "error.h"

namespace kadrix {

int NextOperationNumber()
{
    Table auto_("genauto.db");
    auto_.open();
    if (auto_.isEmpty())
        throw Error("Счётчик операций genauto.db пуст: нет строки.");
    Field *counter = auto_.fieldByName("AUTO");
    if (counter->isNull())
        throw Error("Счётчик операций genauto.db не содержит числа.");
    auto_.edit();
    counter->setAsInteger(counter->asInteger() + 1);
    auto_.post();
    const int number = counter->asInteger();
    auto_.close();
    return number;
}

} // namespace kadrix
