#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <optional>

namespace kadrix {

// A photo order's road through the shop: taken in (films, tariff, flags, advance), later
// completed (the prints counted and priced, the counters moved, passport paper written off).
// The rules are plain functions over values; the two saves are operations that each write in
// one transaction with atomic statements, so an order, its client's counters and prepayment,
// the shop's counters, the gift row and the paper write-off are stored together or not at all.

// Highest quantity of films or prints one order may carry: anything above is a typing slip.
constexpr int MaxOrderQuantity = 100000;

// Prices of one photo tariff (ttfoto.db): one print of each format, one passport photo, and
// the development of one film.
struct PhotoTariff
{
    double f9x13 = 0, f10x15 = 0, f13x18 = 0, f15x22 = 0, pasp = 0, projavka = 0;
};

// The prints of an order, by format.
struct PrintCounts
{
    int f9x13 = 0, f10x15 = 0, f13x18 = 0, f15x22 = 0, pasp = 0;
    int total() const { return f9x13 + f10x15 + f13x18 + f15x22 + pasp; }
};

// Films whose development is charged: free films are used up first.
int FilmsToCharge(int freeFilms, int kolfilm);

// The amount to pay: each kind's price × quantity less the discount fraction procent of it,
// plus the development of the charged films (never discounted), less the advance, in whole
// kopecks. A negative amount is the part of the advance the order does not use: it is paid
// back when the order is settled.
double PhotoOrderPrice(const PhotoTariff &tariff, double procent, const PrintCounts &prints,
                       int filmsToCharge, double avans);

// The part of the advance an order of amount cena does not use (a negative amount), which goes
// back to the client's deposit when the order is paid; else 0.
double UnusedAdvance(double cena);

// Why the quantities cannot be stored, or an empty text: films and prints are whole numbers
// from 0 to MaxOrderQuantity, the advance is not negative.
QString PhotoOrderInputProblem(int kolfilm, const PrintCounts &prints, double avans);

// The tariff of that code and the discount fraction of that discount code, read from the
// reference tables; nothing / 0 when there is no such row (or no code).
std::optional<PhotoTariff> PhotoTariffOf(const QVariant &kodtarif);
double DiscountOf(const QVariant &kbonus);

// --- taking an order in -----------------------------------------------------------------------

struct NewPhotoOrder
{
    int kodkl = 0;
    int kolfilm = 0;
    QVariant kodtarif; // may be empty
    int kbonus = 1;
    bool free = false, beznal = false, realis = false;
    QDate data;
    QTime time;
    double avans = 0;
    double cena = 0;
};

// Stores a new order in one transaction: takes the advance from the client's deposit
// (TakeAdvance), adds its films to the client's Kolfilm and to counter.db's Film, then takes an
// operation number and adds the hisfoto.DB row (unpaid, no prints; amounts in whole kopecks).
// Returns the operation number. On failure raises Error and the database is as it was (no
// number used).
int SavePhotoOrder(const NewPhotoOrder &order);

// --- completing an order ----------------------------------------------------------------------

struct PhotoOrderCompletion
{
    int ko = 0;    // the order, by its operation number
    int kodkl = 0; // the order's own client: counters, prepayment and free films are its
    int kolfilm = 0;
    QVariant kodtarif;
    int kbonus = 1;
    PrintCounts prints;
    // The order as it stood when the screen opened: what an earlier completion already counted
    // and wrote off.
    PrintCounts previous;
    QVariant previousKodtarif;
    bool free = false, beznal = false, realis = false;
    bool oplata = false; // ticked "Оплачено": paid now
    double cena = 0;
    QDate today;
    QTime now;
    int userId = 0;
    int kfil = 0;
};

// What a completion did that the operator is told about, in this order, after the commit.
struct CompletionResult
{
    int giftKolfoto = 0;       // > 0: the client reached a thousand prints with this many
    bool paperMissing = false; // passport paper was due but its goods card was not found
    int paperWrittenOff = 0;
};

// Passport photo paper code: the first row of genguide.db.
QString PassportPaperCode();

// Completes the order in one transaction:
// - the hisfoto.DB row gets the tariff, discount, flags, prints, Kolkadr and the amount; when
//   paid, Oplata with today and now. The order must still be unpaid and hold the prints and
//   tariff of `previous` (else Error, "changed by another user": another workstation completed
//   it meanwhile and counted those prints);
// - the order's client: Kolkadr grows by the prints added since the screen opened; the deposit
//   is not touched (the advance left it when the order was taken) unless the order is paid,
//   when it takes back the advance the amount does not use (UnusedAdvance); when paid, the
//   free films
//   are used up as a payment uses them (FreeFilmsAfterPayment); on reaching 1000 prints a
//   freeware.db row (today, client, count, "no_present") is added and Kolkadr returns to 0;
// - counter.db's Foto grows by the same prints (Error when its row is missing);
// - at tariff 3 the passport photos not yet written off leave the paper card (stock and value)
//   with one Koper 4 movement under the order's number, unless the card is missing.
// On failure raises Error and the database is as it was.
CompletionResult CompletePhotoOrder(const PhotoOrderCompletion &order);

} // namespace kadrix
