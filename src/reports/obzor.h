#pragma once

#include <QDate>
#include <QString>
#include <QVector>

namespace kadrix {

// The figures of the owner's overview for a period, read from the open database. Every
// figure is taken with the selections of the cash desk and of the reports, so that it agrees
// with them to the kopeck:
//   cash        the cash desk's gross takings less its prepayments: photo orders and goods
//               sales paid in cash on the day (QKassaFoto + QKassaProd), less the sales paid
//               and taken back that same day (QBack)
//   prepaid     the prepayments of the orders and sales entered on the day (QFotoAvans +
//               QProdAvans); cash + prepaid is the cash desk's gross takings of the day
//   cashless    the cashless photo orders and goods sales made on the day, as the summary
//               report lists them ("Фото  по безналу", "Товар  отданный по безналу")
//   prints      the prints of the photo orders taken on the day, as the photo output report
//               counts them (all four formats and the passport photos)
// Each amount of each day is counted in whole kopecks as the cash desk counts it, and a
// longer span adds its days' figures.
struct ObzorPoint
{
    QDate first, last; // the day, or the month's days within the period
    double cash = 0;
    double prepaid = 0;
    double cashless = 0;
    qint64 prints = 0;

    double takings() const; // cash + prepaid + cashless
    double gross() const;   // cash + prepaid: the cash desk's gross takings
};

// A good among those that sold most: the sales made in the period that were neither gifts nor
// taken back, by goods card, with their value before the prepayment (Summa + Avans: what the
// client paid for them in all).
struct ObzorGoods
{
    QString art;
    qint64 kol = 0;
    double value = 0;
};

struct ObzorFigures
{
    QDate first, last;
    bool byMonth = false;         // the points are months (a period longer than two months)
    QVector<ObzorPoint> points;   // every day (month) of the period, also those without sales
    ObzorPoint total;             // the whole period
    QVector<ObzorGoods> topGoods; // at most ten, the highest value first
    // The orders and sales made in the period and still unpaid at its end, as the summary
    // report's parts "Неоплаченное фото" and "Товар  отданный без оплаты" list them: how many,
    // and what is owed (Cena, Summa: net of the prepayments).
    int unpaidOrders = 0;
    double unpaidOrdersAmount = 0;
    int unpaidSales = 0;
    double unpaidSalesAmount = 0;
};

// A period's figures and the same period's a year before.
struct ObzorPeriods
{
    ObzorFigures now, yearBefore;
};

namespace Obzor {

// Whether a period is shown by months rather than by days: when it is longer than 62 days.
bool byMonth(const QDate &first, const QDate &last);

// The figures of the period [first, last]. A first date after the last gives an empty
// period (no points). Reads only; raises Error with the engine's message.
ObzorFigures figures(const QDate &first, const QDate &last);

// The figures of the period and of the same period a year before (yearBefore), each as
// figures() gives it, read together: each table is read by the day a deal was made and by the
// day it was paid, one statement each, grouped by the day; once over both periods where they
// meet or overlap (a year or longer), else once for each. What is owed at a period's end is
// read by one statement a table for each period. Reads only; raises Error with the engine's
// message.
ObzorPeriods figuresAndYearBefore(const QDate &first, const QDate &last);

// The same period a year before: each date a year earlier (29 February: the 28th).
QDate yearBefore(const QDate &date);

// "март 2026" for a whole month, "2026 год" for a whole year, else "01.03.2026 – 15.03.2026".
QString periodText(const QDate &first, const QDate &last);

} // namespace Obzor

} // namespace kadrix
