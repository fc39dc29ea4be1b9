#pragma once

#include "ui/screenlink.h"

// The screens of other subsystems that the client workspace opens; the shell binds them.
namespace kadrix::ClientsLinks {

using CashDesk = ScreenLink::Link<struct CashDeskTag>; // "Деньги в кассе" (cash)
using Expense = ScreenLink::Link<struct ExpenseTag>;   // a cash expense (cash)

} // namespace kadrix::ClientsLinks
