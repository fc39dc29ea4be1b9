#pragma once

namespace kadrix {

// The client's deposit (klient.Predopl): money the client left with the shop, which orders and
// sales take their advance from. It is changed only by atomic statements on the stored value,
// inside the caller's transaction, so that what another workstation did to it meanwhile is
// kept: never written back from a value a screen read earlier. Amounts are rounded to kopecks.

// An advance taken by an order or a sale: the deposit gives as much of avans as it holds (the
// rest of the advance was paid at the desk), then takes back unused, the part of the advance
// the price did not use. A client who keeps no deposit (empty) keeps none. Raises Error as
// Database::exec does.
void TakeAdvance(int kodkl, double avans, double unused);

// Raises the deposit by amount; an empty deposit becomes the amount. Nothing for an amount of
// 0 or less. Raises Error as Database::exec does.
void ReturnToDeposit(int kodkl, double amount);

} // namespace kadrix
