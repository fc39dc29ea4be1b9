#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVector>

namespace kadrix {

// The rules of a goods sale, and the sale itself as one operation over values.

// The amounts of one goods line of a sale, in whole kopecks.
struct SaleAmounts
{
    double price = 0;  // kol × price less the discount: what the goods cost the customer
    double avans = 0;  // the prepayment put towards them (none for a gift)
    double summa = 0;  // what is left to pay: price - avans; negative when the prepayment is
                       // above the price
    double unused = 0; // the part of the prepayment the price does not use: back to the deposit
};

// Prices a line of kol at cenaPro less the discount (procent is a fraction, 0.1 for 10 %), with
// a prepayment avans. The price is rounded to the kopeck. A gift (podarok) takes no prepayment.
SaleAmounts PriceSale(int kol, double cenaPro, double procent, double avans, bool podarok);

// The amount to pay of PriceSale.
double SaleSumma(int kol, double cenaPro, double procent, double avans, bool podarok = false);

// Goods coded "1/…" are films: each one sold gives the client one free film development.
bool IsFilm(const QString &kart);

// A number as the gift price limit is written in messages and filters: plain, without trailing
// zeros ("150", "150.5").
QString PlainNumber(double value);

// The gift price limit held as text in genguide.db's last row; nullopt-like: ok is false when
// the text is not a number.
double GiftLimit(const QString &znach, bool *ok);

// Messages of the sale.
namespace SaleText {
inline const char *const StockExceeded = "Внимание! Количество больше наличия.";
inline const char *const NoGoods = "Не выбран товар!!! Выберите товар по коду или по названию.";
inline const char *const BadQuantity = "Количество должно быть целым числом больше нуля.";
inline const char *const BadAvans = "Аванс не может быть отрицательным.";
inline const char *const NoGift = "Данному клиенту подарок НЕ ПОЛОЖЕН!!!";
inline const char *const GiftAbove = "Внимание!!! Сумма подарка больше ";
inline const char *const WrongDate =
    "Ай-яй-яй! Системная дата не совпадает с текущей!!!\r\nЕщё одна такая выходка - и вы будете "
    "ЗАБЛОКИРОВАНЫ!!!\r\nВыставьте верную дату и перегрузите программу!!!";
} // namespace SaleText

// What the sale screen gathered.
struct SaleInput
{
    int kodkl = 0;
    QString kart;
    int kol = 0;
    QVariant kbonus; // empty: no discount
    double avans = 0;
    bool podarok = false;
    bool beznal = false;
    bool realis = false;
    bool oplata = false;
    QTime opened; // the sale's Time: when the screen opened
    // The gift for a thousand prints: the freeware.db row of today for this client still
    // holding "no_present" receives the goods code.
    bool gift = false;
};

// Why the input cannot be sold, or an empty text: goods chosen, a quantity above 0, a
// prepayment not below 0 and a finite number. Does not look at the stock.
QString SaleInputProblem(const SaleInput &input);

struct SaleResult
{
    int ko = 0;       // the sale's operation number
    double cena = 0;  // the card's price at the moment of the sale
    double avans = 0; // the prepayment the sale took, stored
    double summa = 0; // the amount to pay stored
};

// Records the sale in one transaction: the client's deposit gives the prepayment and takes
// back what the price did not use (PriceSale, TakeAdvance), the free films, a new operation
// number, the prosklad.DB row (today, unpaid unless oplata, then paid now), the card's stock
// lowered (Kol = Kol - kol, Summa = the new Kol × Cena_pro), the Koper 3 movement (the session's
// UserId and Kodfil), and for a gift the freeware.db row's Kodpres. The price is the card's
// Cena_pro and the discount the bonus.DB row of kbonus, both as stored now.
//
// Raises Error and leaves every table as it was (no operation number used) when the input has a
// problem, the goods card does not exist, the quantity exceeds the stock
// (SaleText::StockExceeded), a gift is no longer due (SaleText::NoGift), or a write fails.
SaleResult RecordSale(const SaleInput &input);

// The prepayment of a receipt of several lines, used once, in line order: each line takes what
// its price leaves of it (a gift takes none), the last line that takes any takes the rest, as
// a sale of one line takes its whole prepayment. The advances of the lines, in order.
QVector<double> SplitAdvance(double avans, const QVector<double> &prices,
                             const QVector<bool> &gifts);

// Records the lines of one receipt in one transaction: each line as RecordSale records a sale
// (its own operation number, prosklad.DB row, stock lowered and Koper 3 movement), all of them
// tied by the receipt's number (the first line's operation number, in prosklad's hidden column
// Chek). The prepayment is the first line's avans (the lines' own are not read), used once by
// SplitAdvance; the client's deposit gives it and takes back what the prices did not use. Every
// line is for the first line's client; at most one line may be the gift for a thousand prints.
//
// Raises Error and leaves every table as it was when any line cannot be sold (its problem, its
// card missing, the stock not enough for the lines of that card together, a gift not due), or
// a write fails. One line gives exactly what RecordSale gives.
QVector<SaleResult> RecordSales(const QVector<SaleInput> &lines);

} // namespace kadrix
