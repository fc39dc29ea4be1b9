#pragma once

// A small shop for the warehouse screen tests: three goods cards, two suppliers or points
// besides the centre itself, an ordinary user, and helpers that open the warehouse screen from
// the main window and work the waybill grids as an operator does.

#include "support/harness.h"

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "ui/dbgrid.h"
#include "ui/dblookupcombobox.h"
#include "warehouse/tfmsklad.h"
#include "warehouse/waybillform.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace kadrix::test {

class WarehouseTest : public ScreenTest
{
protected:
    static constexpr int OperId = 2; // "oper", type "U", branch 1

    void seed() override
    {
        addUser(OperId, "oper", "pw", "U", true, QVariant(), 1, "Оператор Петрова");
        // Code, name, unit, stock, purchase price, selling price, sum.
        const struct
        {
            const char *kart, *art, *edizm;
            int kol;
            double pok, pro, summa;
        } cards[] = {
            {"A1", "Альбом", "шт", 10, 70, 100, 1000},
            {"B2", "Батарейка", "шт", 5, 12, 20, 100},
            {"C3", "Плёнка", "кат", 7, 30, 45, 315},
        };
        for (const auto &c : cards)
            Database::exec(
                "INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Data, "
                "Summa) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {c.kart, c.art, c.edizm, c.kol, c.pok, c.pro, QDate(2026, 1, 10), c.summa});
        Database::exec("INSERT INTO filials (Kfil, Nfil) VALUES (2, ?)", {"Поставщик Альфа"});
        Database::exec("INSERT INTO filials (Kfil, Nfil) VALUES (3, ?)", {"Точка на рынке"});
        seedMore();
    }
    virtual void seedMore() {}

    // Signs in and opens the warehouse screen from the main window; fn works in it, and the
    // screen is closed with "Отменить" afterwards if fn left it open.
    void inWarehouse(const std::function<void(TfmSklad *)> &fn, const QString &user = AdminName,
                     const QString &password = AdminPassword)
    {
        if (!findScreen("TTopForm")->isVisible())
            ASSERT_TRUE(signIn(user, password));
        whenModal("TfmSklad", [this, fn](QWidget *w) {
            auto *sklad = qobject_cast<TfmSklad *>(w);
            fn(sklad);
            if (w->isVisible())
                click(sklad->BBCanc);
        });
        click(find<QAction>(findScreen("TTopForm"), "N5"));
    }

    // Opens a waybill screen from the warehouse menu (N2 receipt, N3 transfer); fn works in
    // it, and "Отменить" closes it afterwards if fn left it open.
    void inWaybill(const QString &item, const std::function<void(WaybillForm *)> &fn)
    {
        inWarehouse([&](TfmSklad *sklad) {
            const QString name = item == "N2" ? "TfmNaklPrix" : "TfmNaklRasx";
            whenModal(name, [this, fn](QWidget *w) {
                auto *form = qobject_cast<WaybillForm *>(w);
                fn(form);
                if (w->isVisible())
                    click(form->BitBtn2);
            });
            click(find<QAction>(sklad, item));
        });
    }

    static int column(DBGrid *grid, const QString &field)
    {
        for (int i = 0; i < grid->columnCount(); ++i)
            if (grid->column(i)->fieldName() == field)
                return i;
        throw HarnessError("the grid has no column " + field);
    }

    // Types text into a cell of the lines grid and presses Enter.
    void setCell(WaybillForm *w, const QString &field, const QString &text)
    {
        DBGrid *grid = w->DBGrid1;
        grid->setSelectedIndex(column(grid, field));
        type(grid, text, false);
        if (!grid->editor())
            throw HarnessError("no cell editor opened on " + field);
        pressKey(grid->editor(), Qt::Key_Return);
    }

    // Types the start of a code on the code column; the drop-down's search picks the code.
    void typeCode(WaybillForm *w, const QString &code)
    {
        DBGrid *grid = w->DBGrid1;
        grid->setSelectedIndex(column(grid, "Kart"));
        type(grid, code, false);
    }

    // A new line: Down on the last line starts one after it (the first line of an empty
    // receipt is started by typing its code).
    void newLine(WaybillForm *w)
    {
        if (w->TInsklad->viewRowCount() > 0)
            pressKey(w->DBGrid1, Qt::Key_Down);
    }

    // A whole line as the operator enters it: the code, the quantity, and a price when the
    // card's price is to be overtyped.
    void addLine(WaybillForm *w, const QString &code, int kol, const QString &price = {})
    {
        newLine(w);
        if (!code.isEmpty())
            typeCode(w, code);
        setCell(w, "Kol", QString::number(kol));
        if (!price.isEmpty())
            setCell(w, "Cena", price);
    }

    void confirm(WaybillForm *w, const QString &number)
    {
        type(w->Edit2, number);
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        click(w->Button3);
    }

    static QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        return Database::scalar(sql, values);
    }
    static int stockOf(const QString &kart)
    {
        return scalar("SELECT Kol FROM sklad WHERE Kart = ?", {kart}).toInt();
    }
    static double sumOf(const QString &kart)
    {
        return scalar("SELECT Summa FROM sklad WHERE Kart = ?", {kart}).toDouble();
    }
};

} // namespace kadrix::test
