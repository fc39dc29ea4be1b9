#pragma once

// Rows of photo orders, goods sales and cash expenses as the order, sale, payment, return and
// expense screens store them, for the cash desk's tests. Logical flags are stored 0/1 and
// dates as ISO text; what a row leaves out is as a screen leaves it (no payment date while
// unpaid, no return date unless returned).

#include "core/store/database.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace kadrix::test {

// A photo order: Order().cena(120).on(day).paidOn(day).
struct Order
{
    double m_cena = 0, m_avans = 0; // the rest to pay (net of the prepayment), the prepayment
    QDate m_data, m_dataopl;        // entered; paid (invalid: unpaid)
    bool m_beznal = false, m_realis = false, m_free = false;

    Order &cena(double v)
    {
        m_cena = v;
        return *this;
    }
    Order &avans(double v)
    {
        m_avans = v;
        return *this;
    }
    Order &on(const QDate &d)
    {
        m_data = d;
        return *this;
    }
    Order &paidOn(const QDate &d)
    {
        m_dataopl = d;
        return *this;
    }
    Order &cashless()
    {
        m_beznal = true;
        return *this;
    }
    Order &commission()
    {
        m_realis = true;
        return *this;
    }
    Order &free()
    {
        m_free = true;
        return *this;
    }
};

// A goods sale: Sale().summa(80).on(day).paidOn(day).returnedOn(day).
struct Sale
{
    double m_summa = 0, m_avans = 0;
    QDate m_data, m_dataopl, m_databack; // entered; paid; returned (invalid: not)
    bool m_beznal = false, m_realis = false, m_podarok = false;

    Sale &summa(double v)
    {
        m_summa = v;
        return *this;
    }
    Sale &avans(double v)
    {
        m_avans = v;
        return *this;
    }
    Sale &on(const QDate &d)
    {
        m_data = d;
        return *this;
    }
    Sale &paidOn(const QDate &d)
    {
        m_dataopl = d;
        return *this;
    }
    Sale &returnedOn(const QDate &d)
    {
        m_databack = d;
        return *this;
    }
    Sale &cashless()
    {
        m_beznal = true;
        return *this;
    }
    Sale &commission()
    {
        m_realis = true;
        return *this;
    }
    Sale &gift()
    {
        m_podarok = true;
        return *this;
    }
};

inline QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
}

inline void addOrder(const Order &o)
{
    static int ko = 1000;
    const bool paid = o.m_dataopl.isValid();
    Database::exec("INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, Data, "
                   "Time, Ko, Kodtarif, Avans, Pasp, Kolkadr, F9x13, F10x15, F13x18, F15x22, "
                   "Dataopl, Timeopl, Realis) VALUES (1, 1, 1, ?, ?, ?, ?, ?, '11:00:00', ?, 3, "
                   "?, 0, 36, 36, 0, 0, 0, ?, ?, ?)",
                   {o.m_cena, o.m_free, o.m_beznal, paid, dateOrNull(o.m_data), ++ko, o.m_avans,
                    dateOrNull(o.m_dataopl), paid ? QVariant("15:00:00") : QVariant(), o.m_realis});
}

inline void addSale(const Sale &s)
{
    static int ko = 5000;
    const bool paid = s.m_dataopl.isValid();
    Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Time, Cena, Kol, "
                   "Summa, Podarok, Kbonus, Avans, Dataopl, Timeopl, Back, Databack, Realis) "
                   "VALUES (1, 'A1', ?, ?, ?, ?, '12:00:00', ?, 1, ?, ?, 1, ?, ?, ?, ?, ?, ?)",
                   {++ko, s.m_beznal, paid, dateOrNull(s.m_data), s.m_summa + s.m_avans, s.m_summa,
                    s.m_podarok, s.m_avans, dateOrNull(s.m_dataopl),
                    paid ? QVariant("12:00:00") : QVariant(), s.m_databack.isValid(),
                    dateOrNull(s.m_databack), s.m_realis});
}

inline void addExpense(const QDate &day, double summa, const QString &comment = "Канцтовары",
                       const QString &user = "Кассир")
{
    Database::exec("INSERT INTO rasxkass (Data, Summa, Comment, \"user\") VALUES (?, ?, ?, ?)",
                   {dateOrNull(day), summa, comment, user});
}

} // namespace kadrix::test
