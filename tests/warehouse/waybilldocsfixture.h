#pragma once

// Confirmed waybills as the waybill screens leave them, for the tests of the waybill
// documents, the price tags, the stock list and the stock at a date.

#include "clients/tnakladnavozvfixture.h"

#include "core/amountinwords.h"
#include "core/store/database.h"

namespace kadrix::test {

class WaybillDocsDatabase : public ReturnWaybillDatabase
{
protected:
    static void addCard(const QString &kart, const QString &art, int kol, double cenaPro,
                        double summa)
    {
        Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pro, Summa) "
                       "VALUES (?, ?, 'шт', ?, ?, ?)",
                       {kart, art, kol, cenaPro, summa});
    }
    static void addHeader(int ko, const QString &nnak, const QString &tip, const QString &prim,
                          const QDate &data, const QString &sumstr)
    {
        Database::exec("INSERT INTO nakladna (Ko, Nnak, Sumstr, Tip, Prim, Data) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       {ko, nnak, sumstr, tip, prim, data});
    }
    static void addMovement(int ko, const QString &kart, int koper, int kol, double cena,
                            const QDate &data)
    {
        Database::exec("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, "
                       "Kfil) VALUES (?, ?, ?, ?, ?, ?, '12:00:00', 1, 1)",
                       {ko, kart, koper, kol, cena, data});
    }

    // Waybill "15" twice: a receipt of two lines from "Поставщик Альфа" on 10 March and a
    // transfer of one line to "Точка на рынке" on 12 March. Waybill "16": one line of a card
    // since removed (Z9, 50.00) beside one of A1 at 95, its words for all of 145. Waybill "17"
    // has no lines.
    void addWaybills()
    {
        addCard("A1", "Альбом", 10, 100, 1000);
        addCard("B2", "Батарейка", 5, 20, 100);
        addCard("C3", "Плёнка", 7, 45, 315);
        addHeader(10, "15", "P", "Поставщик Альфа", QDate(2026, 3, 10), AmountInWords(242.5));
        addMovement(10, "A1", 1, 2, 90, QDate(2026, 3, 10));
        addMovement(10, "B2", 1, 5, 12.5, QDate(2026, 3, 10));
        addHeader(11, "15", "R", "Точка на рынке", QDate(2026, 3, 12), AmountInWords(120));
        addMovement(11, "C3", 2, 3, 40, QDate(2026, 3, 12));
        addHeader(12, "16", "P", "Поставщик Альфа", QDate(2026, 3, 14), AmountInWords(145));
        addMovement(12, "Z9", 1, 1, 50, QDate(2026, 3, 14));
        addMovement(12, "A1", 1, 1, 95, QDate(2026, 3, 14));
        addHeader(13, "17", "P", "Поставщик Альфа", QDate(2026, 3, 15), AmountInWords(0));
    }
};

} // namespace kadrix::test
