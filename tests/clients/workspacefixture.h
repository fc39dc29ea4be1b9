#pragma once

// A small shop for the client workspace and the screens it opens: three clients (codes 1, 2
// and 7, listed by name as Иванов, Петрова, Сидоров) with photo orders and goods sales in
// every state the workspace tells apart, and the helpers that open the workspace from the main
// window.

#include "support/harness.h"

#include "clients/tfmklient.h"
#include "core/engine/dataset.h"
#include "ui/dbgrid.h"

#include <QComboBox>

namespace kadrix::test {

class WorkspaceTest : public ScreenTest
{
protected:
    void seed() override
    {
        seedClients();
        seedOrdersAndSales();
    }

    static void addClient(int kodkl, const QString &name)
    {
        Database::exec("INSERT INTO klient (Kodkl, Klname, Dataobsl, Vip, Kolfilm, Kolkadr, "
                       "Telephone, Free_films, Predopl, kltype) "
                       "VALUES (?, ?, '2026-01-10', FALSE, 3, 40, '', 0, 0, 'S')",
                       {kodkl, name});
    }
    static void seedClients()
    {
        addClient(7, "Сидоров Олег");
        addClient(1, "Иванов Пётр");
        addClient(2, "Петрова Анна");
    }

    // Photo orders, in stored order:
    //   P1 Ko 101 client 1 paid, 50.00         P4 Ko 104 client 2 paid cashless, 40.00
    //   P2 Ko 102 client 1 unpaid, 0.00        P5 Ko 105 client 7 unpaid on commission, 20.00
    //   P3 Ko 103 client 2 unpaid, 30.00       P6 Ko 106 client 7 free and paid, 0.00
    static void addOrder(int kodkl, int ko, bool oplata, double cena, bool beznal = false,
                         bool realis = false, bool free = false)
    {
        Database::exec("INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, "
                       "Data, Time, Ko, Kodtarif, Avans, Pasp, Kolkadr, F9x13, F10x15, F13x18, "
                       "F15x22, Realis) VALUES (?, 1, 1, ?, ?, ?, ?, '2026-03-14', '12:00:00', "
                       "?, 3, 0, 0, 36, 36, 0, 0, 0, ?)",
                       {kodkl, cena, free, beznal, oplata, ko, realis});
    }
    // Goods sales, in stored order:
    //   S1 Ko 201 client 1 unpaid              S4 Ko 204 client 2 unpaid cashless
    //   S2 Ko 202 client 1 paid and returned   S5 Ko 205 client 7 gift, paid
    //   S3 Ko 203 client 2 paid                S6 Ko 206 client 7 paid on commission
    static void addSale(int kodkl, int ko, bool oplata, double summa, bool back = false,
                        bool podarok = false, bool beznal = false, bool realis = false)
    {
        Database::exec(
            "INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Time, Cena, "
            "Kol, Summa, Podarok, Kbonus, Avans, Back, Realis) "
            "VALUES (?, 'A1', ?, ?, ?, '2026-03-14', '12:30:00', ?, 1, ?, ?, 1, 0, ?, ?)",
            {kodkl, ko, beznal, oplata, summa, summa, podarok, back, realis});
    }
    static void seedOrdersAndSales()
    {
        Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                       "VALUES ('A1', ?, 'шт', 10, 5, 10, 100)",
                       {"Фотоальбом"});
        addOrder(1, 101, true, 50);
        addOrder(1, 102, false, 0);
        addOrder(2, 103, false, 30);
        addOrder(2, 104, true, 40, true);
        addOrder(7, 105, false, 20, false, true);
        addOrder(7, 106, true, 0, false, false, true);
        addSale(1, 201, false, 10);
        addSale(1, 202, true, 20, true);
        addSale(2, 203, true, 30);
        addSale(2, 204, false, 40, false, false, true);
        addSale(7, 205, true, 0, false, true);
        addSale(7, 206, true, 60, false, false, false, true);
    }

    // Opens the workspace with F2's command and runs the handler in it; the handler closes it.
    void inWorkspace(const std::function<void(TfmKlient *)> &handler)
    {
        whenModal("TfmKlient", [&](QWidget *w) { handler(qobject_cast<TfmKlient *>(w)); });
        click(find<QAction>(findScreen("TTopForm"), "N2"));
    }

    // Picks an item of the filter list as the operator does.
    static void choose(QComboBox *combo, int index)
    {
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

    static QVariant current(Dataset *ds, const char *field)
    {
        return ds->fieldByName(field)->value();
    }
};

} // namespace kadrix::test
