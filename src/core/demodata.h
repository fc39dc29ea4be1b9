#pragma once

namespace kadrix {

// How big a demonstration shop fillDemo() makes.
struct DemoSizes
{
    // Clients in klient.DB. About a third are on the books from the first day of the year; the
    // rest come in one after another through the year, each on the day of their first visit.
    int clients = 300;
    // Photo orders in hisfoto.DB: film, digital and passport orders, taken, completed and paid
    // at the pace of a real counter, so the youngest are still waiting for prints or payment.
    int orders = 3000;
    // Goods sales in prosklad.DB, each with its "Продажа" movement. The gifts for a thousand
    // prints are sales too and count here. A sale is never more than the stock, so fewer are
    // stored only when the warehouse is quite empty at the moment of a sale (which the receipts
    // planned from these sizes prevent).
    int sales = 3000;
    // Waybill lines: the hissklad.DB rows of receipt and transfer waybills ("Приход" and
    // "Расход (пункты)"), the only way stock arrives. The other movements follow from the
    // other sizes: one per sale, one per return, and the passport paper, spoilt paper and
    // gifts for prints. The goods catalogue grows with this size: one card per hundred lines,
    // never fewer than the shop's basic range of about fifty cards.
    int movements = 2000;
};

// Fills the open database, freshly made by Database::create(), with a year of a photo centre's
// work ending yesterday (Clock::today() minus one day): branches and suppliers, operators,
// tariffs, discounts, client types, goods with the passport paper card named in genguide, gift
// rules, clients, photo orders, sales, returns with their return waybills, receipt and transfer
// waybills, gifts for a thousand prints, defects and cash expenses. Every row is written as the
// screens write it, in the order they would have written it: operation numbers rise with time
// and genauto holds the last, stock is the sum of its movements, the film and print counters
// and the clients' counts agree with the orders.
//
// The operators added beside the administrator sign in with the administrator's password.
// The same sizes give the same shop (a fixed-seed generator) for the same today.
//
// Runs in one transaction: on failure it raises Error and the database stays as it was.
// Raises Error when no database is open, when the database already holds clients, operations
// or movements, when a size is negative, or when orders or sales are asked for without clients.
void fillDemo(const DemoSizes &sizes);

} // namespace kadrix
