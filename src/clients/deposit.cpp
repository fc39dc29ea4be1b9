#include "deposit.h"

#include "clients/countedwrite.h"
#include "core/money.h"

#include <algorithm>

namespace kadrix {

void TakeAdvance(int kodkl, double avans, double unused)
{
    const double given = std::max(RoundMoney(avans), 0.0);
    const double back = std::max(RoundMoney(unused), 0.0);
    if (given == 0 && back == 0)
        return;
    WriteRow("klient",
             QString("UPDATE klient SET Predopl = CASE WHEN Predopl IS NULL THEN NULL ELSE %1 END "
                     "WHERE Kodkl = ?")
                 .arg(MoneySql("Predopl - CASE WHEN Predopl < ? THEN Predopl ELSE ? END + ?")),
             {given, given, back, kodkl}, 0);
}

void ReturnToDeposit(int kodkl, double amount)
{
    const double back = RoundMoney(amount);
    if (!(back > 0))
        return;
    WriteRow("klient",
             QString("UPDATE klient SET Predopl = %1 WHERE Kodkl = ?")
                 .arg(MoneySql("COALESCE(Predopl, 0) + ?")),
             {back, kodkl}, 0);
}

} // namespace kadrix
