#pragma once

// The cash desk's screens as the operator reaches them: the cash screen and the expense entry
// from the client workspace's menu "Касса", the expense list from the main window's
// "Расход по кассе". The shop holds one client and the fixture rows a test seeds.

#include "cash/cashfixture.h"
#include "support/harness.h"

#include "cash/tfmshowkass.h"
#include "ui/datepicker.h"
#include "ui/dbedit.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

namespace kadrix::test {

// What the cash screen shows: DBEdit1..DBEdit6, then Label14 and Label11.
struct ShownCash
{
    QString foto, prod, rasx, fotoAvans, prodAvans, vozv;
    QString gross, cash;
    bool operator==(const ShownCash &) const = default;
};

inline void PrintTo(const ShownCash &s, std::ostream *os)
{
    *os << "{F " << s.foto.toStdString() << ", P " << s.prod.toStdString() << ", R "
        << s.rasx.toStdString() << ", FA " << s.fotoAvans.toStdString() << ", PA "
        << s.prodAvans.toStdString() << ", V " << s.vozv.toStdString() << ", gross "
        << s.gross.toStdString() << ", cash " << s.cash.toStdString() << "}";
}

class CashScreenTest : public ScreenTest
{
protected:
    static QDate today() { return QDate(2026, 3, 15); }

    void seed() override
    {
        Database::exec("INSERT INTO klient (Kodkl, Klname, Dataobsl, Kolfilm, Kolkadr, "
                       "Free_films, Predopl, kltype) VALUES (1, ?, '2026-01-10', 0, 0, 0, 0, 'S')",
                       {"Иванов Пётр"});
        Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                       "VALUES ('A1', ?, 'шт', 10, 5, 10, 100)",
                       {"Фотоальбом"});
        seedDay();
    }
    virtual void seedDay() {}

    // Opens the client workspace from the main window, runs the handler in it, closes it.
    void inWorkspace(const std::function<void(QWidget *)> &handler)
    {
        whenModal("TfmKlient", [this, handler](QWidget *w) {
            handler(w);
            click(find<QPushButton>(w, "BBCanc"));
        });
        click(find<QAction>(findScreen("TTopForm"), "N2"));
    }

    // "Касса" -> "Деньги в кассе"; the handler runs in the cash screen, which is closed after.
    void inCashScreen(QWidget *workspace, const std::function<void(TfmShowKass *)> &handler)
    {
        whenModal("TfmShowKass", [handler](QWidget *w) {
            handler(qobject_cast<TfmShowKass *>(w));
            w->close();
        });
        click(find<QAction>(workspace, "NShowKass"));
    }

    static ShownCash shown(TfmShowKass *w)
    {
        return {w->DBEdit1->text(), w->DBEdit2->text(), w->DBEdit3->text(), w->DBEdit4->text(),
                w->DBEdit5->text(), w->DBEdit6->text(), w->Label14->text(), w->Label11->text()};
    }

    // The cash screen's figures for today, opened from a fresh workspace.
    ShownCash todaysCash()
    {
        ShownCash s;
        inWorkspace([&](QWidget *ws) { inCashScreen(ws, [&](TfmShowKass *w) { s = shown(w); }); });
        return s;
    }
};

} // namespace kadrix::test
