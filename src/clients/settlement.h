#pragma once

#include <QString>
#include <QVariant>

namespace kadrix {

// The settlement actions of the client workspace as operations over values: paying a photo
// order, paying a goods sale, and taking the goods of a sale back. A photo order is known by
// its operation number Ko, a sale by its Ko and goods code Kart.
//
// Each runs in one transaction and decides with the statement that writes (an order or sale is
// marked paid only while it is unpaid, a sale marked returned only while it is paid and not yet
// returned), so a double click, a bypassed menu or a second window can never pay or return
// twice. A refusal writes nothing and is returned as its outcome; a failing write raises Error
// and leaves every table as it was.

enum class SettlementOutcome {
    Done,
    NoRow,           // no such order or sale
    AlreadyPaid,     // the order or sale is paid already
    NotPaid,         // a return of an unpaid sale
    AlreadyReturned, // a return of a sale already returned
    NoGoodsCard,     // a return whose goods card no longer exists
};

// The operator's message for a refusal (empty for Done). Orders and sales word some of them
// differently.
QString PayOrderMessage(SettlementOutcome outcome);
QString PaySaleMessage(SettlementOutcome outcome);
QString ReturnMessage(SettlementOutcome outcome, const QString &kart = QString());

// The free films left once an order of kolfilm films is paid: never below 0.
int FreeFilmsAfterPayment(int freeFilms, int kolfilm);

// Pays the photo order: Oplata, Dataopl = today, Timeopl = now; the order's own client's
// Free_films lowered by the order's films, never below 0, and the advance the amount did not
// use (a negative amount, UnusedAdvance) back on that client's deposit.
SettlementOutcome PayOrder(int ko);

// Pays the sale: Oplata, Dataopl = today, Timeopl = now. Stock and client are not touched.
SettlementOutcome PaySale(int ko, const QString &kart);

struct ReturnResult
{
    SettlementOutcome outcome = SettlementOutcome::NoRow;
    int nnak = 0; // the return waybill's number
};

// What a returned sale gives back: what the customer paid for the goods (total), of it the part
// paid at the desk (cash: the amount to pay Summa, when not negative) and the part the advance
// paid (deposit: the rest). A gift gives nothing back. In whole kopecks.
struct SaleRefund
{
    double total = 0, cash = 0, deposit = 0;
};
SaleRefund RefundOf(double summa, double avans, bool podarok);

// Takes the whole sale back: the sale's quantity back on its goods card (Summa = the new Kol ×
// the card's Cena_pro), a Koper 5 movement under the sale's Ko at the sale's price (the
// session's UserId and Kodfil), a naklvozv.DB row numbered one above the highest (1 for the
// first) with the refund's total in words, the refund's deposit part back on the sale's
// client's deposit, and the sale's Back and Databack = today. The cash desk pays out the cash
// part on that day.
ReturnResult ReturnSale(int ko, const QString &kart);

// The return waybill's amount in words: the refund's total, never below nought.
QString ReturnAmountInWords(double refund);

} // namespace kadrix
