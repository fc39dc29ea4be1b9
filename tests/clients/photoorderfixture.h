#pragma once

// A shop for the photo order screens: two clients (1 Иванов Пётр: 1 free film, a deposit of
// 5.00, 40 prints so far; 2 Петрова Анна: no deposit at all), the starting tariff 3 (9x13 2.50,
// 10x15 3.00, 13x18 6.00, 15x20 9.00, passport 5.00, development 10.00), a tariff 2 and a 10 %
// discount 2, the passport paper card "0/PASP" (stock 100 at 2.00) and the helpers that open the
// order screens from the workspace.

#include "clients/workspacefixture.h"

#include "ui/dbedit.h"

#include <QPushButton>

namespace kadrix::test {

class PhotoOrderScreenTest : public WorkspaceTest
{
protected:
    void seed() override
    {
        addClient(1, "Иванов Пётр");
        addClient(2, "Петрова Анна");
        Database::exec("UPDATE klient SET Free_films = 1, Predopl = 5 WHERE Kodkl = 1");
        Database::exec("UPDATE klient SET Predopl = NULL WHERE Kodkl = 2");
        Database::exec("INSERT INTO ttfoto (Kodtarif, Ntarif, F9x13, F10x15, F13x18, F15x22, "
                       "Pasp, Projavka) VALUES (2, ?, 4, 5, 8, 12, 7, 15)",
                       {"Срочный"});
        Database::exec("INSERT INTO bonus (Kbonus, Nbonus, Procent) VALUES (2, ?, 0.1)",
                       {"Скидка 10%"});
        Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                       "VALUES ('0/PASP', ?, 'лист', 100, 1, 2, 200)",
                       {"Фотобумага"});
    }

    static QVariant stored(const QString &sql, const QVariantList &values = {})
    {
        return Database::scalar(sql, values);
    }
    static int count(const QString &table)
    {
        return stored("SELECT COUNT(*) FROM " + table).toInt();
    }

    // An order taken in for client kodkl: films, tariff, advance, Ko as given; no prints.
    static void addTakenOrder(int ko, int kodkl, int kolfilm, int kodtarif = 3, double avans = 0)
    {
        Database::exec("INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, "
                       "Data, Time, Ko, Kodtarif, Avans, Pasp, Kolkadr, F9x13, F10x15, F13x18, "
                       "F15x22, Realis) VALUES (?, ?, 1, 0, FALSE, FALSE, FALSE, '2026-03-15', "
                       "'09:00:00', ?, ?, ?, 0, 0, 0, 0, 0, 0, FALSE)",
                       {kodkl, kolfilm, ko, kodtarif, avans});
        Database::exec("UPDATE genauto SET AUTO = ?", {ko});
    }

    // "Заказ фото" for the workspace's current client; the handler closes the screen.
    void inOrderScreen(TfmKlient *w, const std::function<void(QWidget *)> &handler)
    {
        whenModal("TfmzakFoto", handler);
        click(find<QPushButton>(w, "Button3"));
    }
    // "Записать" on the order with this Ko; the handler closes the screen.
    void inPrintingScreen(TfmKlient *w, int ko, const std::function<void(QWidget *)> &handler)
    {
        ASSERT_TRUE(w->TFoto()->locate("Ko", ko));
        whenModal("Tfmfoto", handler);
        click(find<QAction>(w, "PFZapis"));
    }
    // Leaves an edit the way Tab does.
    void typeAndLeave(QWidget *screen, const char *edit, const QString &text)
    {
        auto *e = find<DBEdit>(screen, edit);
        type(e, text);
        pressKey(e, Qt::Key_Tab);
    }
};

} // namespace kadrix::test
