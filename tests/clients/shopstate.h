#pragma once

// A small shop for the sale, settlement and defect tests, and a picture of every table an
// operation may write, to show that a refused or failed operation changed nothing.

#include "core/store/database.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace kadrix::test {

// Goods cards: A1 album 10.00 (stock 3), 1/36 film 20.00 (stock 10), 11/36 and A1/36 at 5.00
// (stock 10 each), G1 gift frame 100.00 (stock 5), 0/PASP passport paper 2.50 (stock 20).
// Clients: 1 Иванов (type "s", prepayment 30, 5 free films), 2 Петрова (type "V", no prepayment,
// 2 free films). Discounts: 1 "0%", 2 "10%" (0.1); type S gives 2, type V has no row.
inline void seedShop()
{
    const auto card = [](const char *kart, const char *art, int kol, double cena) {
        Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                       "VALUES (?, ?, 'шт', ?, 1, ?, ?)",
                       {QString::fromUtf8(kart), QString::fromUtf8(art), kol, cena, kol * cena});
    };
    card("A1", "Фотоальбом", 3, 10);
    card("1/36", "Плёнка 36 кадров", 10, 20);
    card("11/36", "Плёнка слайдовая", 10, 5);
    card("A1/36", "Альбом на 36", 10, 5);
    card("G1", "Рамка подарочная", 5, 100);
    card("0/PASP", "Бумага Olympus", 20, 2.5);
    Database::exec("INSERT INTO bonus (Kbonus, Nbonus, Procent) VALUES (2, '10%', 0.1)");
    Database::exec("UPDATE typekl SET Kbonus = 2 WHERE Kltype = 'S'");
    Database::exec("INSERT INTO klient (Kodkl, Klname, Dataobsl, Kolfilm, Kolkadr, Free_films, "
                   "Predopl, kltype) VALUES (1, ?, '2026-01-10', 0, 0, 5, 30, 's')",
                   {QString("Иванов Пётр")});
    Database::exec("INSERT INTO klient (Kodkl, Klname, Dataobsl, Kolfilm, Kolkadr, Free_films, "
                   "Predopl, kltype) VALUES (2, ?, '2026-01-10', 0, 0, 2, NULL, 'V')",
                   {QString("Петрова Анна")});
}

// A photo order of the given films for a client, unpaid, dated 2026-03-14.
inline void addOrder(int ko, int kodkl, int kolfilm)
{
    Database::exec("INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, Data, "
                   "Time, Ko, Kodtarif, Avans, Realis) VALUES (?, ?, 1, 40, FALSE, FALSE, FALSE, "
                   "'2026-03-14', '12:00:00', ?, 3, 0, FALSE)",
                   {kodkl, kolfilm, ko});
}

// A sale of kol items of kart at cena, dated 2026-03-14.
inline void addSale(int ko, int kodkl, const QString &kart, int kol, double cena, bool oplata,
                    bool back = false)
{
    Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Time, Cena, Kol, "
                   "Summa, Podarok, Kbonus, Avans, Back, Realis) VALUES (?, ?, ?, FALSE, ?, "
                   "'2026-03-14', '12:30:00', ?, ?, ?, FALSE, 1, 0, ?, FALSE)",
                   {kodkl, kart, ko, oplata, cena, kol, kol * cena, back});
}

// Every row of the tables the client operations write, as text.
inline QString shopState()
{
    QStringList out;
    for (const char *table : {"genauto", "klient", "hisfoto", "prosklad", "sklad", "hissklad",
                              "naklvozv", "freeware", "brak"}) {
        QSqlQuery q = Database::exec(QString("SELECT * FROM %1 ORDER BY rowid").arg(table));
        out << table;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.value(i).isNull() ? "NULL" : q.value(i).toString());
            out << row.join('|');
        }
    }
    return out.join('\n');
}

} // namespace kadrix::test
