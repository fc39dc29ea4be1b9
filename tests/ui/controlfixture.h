#pragma once

// Controls on a real table of a fresh database, in a plain window, driven by keys and clicks.
// klient.DB holds three clients (ordered by Kodkl):
//   1 "Иванов"  Vip true,  Predopl 12.5,     Dataobsl 2026-01-10, Kolfilm 5,  kltype "S"
//   2 "Петров"  Vip false, Predopl 0,        Dataobsl empty,      Kolfilm 0,  kltype "V"
//   3 "Сидоров" Vip empty, Predopl 1234.567, Dataobsl 2026-02-01, Kolfilm empty, kltype "X"
// typekl.db holds "S" "Стандарт", "V" "Постоянный", "O" "Оптовый".

#include "support/harness.h"
#include "ui/operatorkeys.h"

#include "core/store/database.h"
#include "core/engine/dataset.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace kadrix::test {

class ControlTest : public ScreenTest
{
protected:
    bool startsProgram() const override { return false; }

    void SetUp() override
    {
        ScreenTest::SetUp();
        Database::create(databasePath(), AdminName, AdminPassword);
        const char *insert = "INSERT INTO klient (Kodkl, Klname, Dataobsl, Vip, Kolfilm, "
                             "Predopl, kltype, Telephone) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
        Database::exec(insert, {1, "Иванов", "2026-01-10", true, 5, 12.5, "S", "111"});
        Database::exec(insert, {2, "Петров", QVariant(), false, 0, 0.0, "V", "222"});
        Database::exec(insert,
                       {3, "Сидоров", "2026-02-01", QVariant(), QVariant(), 1234.567, "X", "333"});
        Database::exec("DELETE FROM typekl");
        const char *type = "INSERT INTO typekl (Kltype, Typename) VALUES (?, ?)";
        Database::exec(type, {"S", "Стандарт"});
        Database::exec(type, {"V", "Постоянный"});
        Database::exec(type, {"O", "Оптовый"});

        window = std::make_unique<QWidget>();
        window->setObjectName("ControlWindow");
        window->resize(900, 420);
        layout = new QVBoxLayout(window.get());
        klient = new Table("klient.DB", window.get());
    }

    void TearDown() override
    {
        window.reset();
        ScreenTest::TearDown();
    }

    void showWindow()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QWidget *focused() { return focusedIn(window.get()); }
    void keys(const QString &text) { typeKeys(window.get(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        pressKeyIn(window.get(), k, mods);
    }

    static QVariant stored(const QString &sql, const QVariantList &values = {})
    {
        return Database::scalar(sql, values);
    }

    std::unique_ptr<QWidget> window;
    QVBoxLayout *layout = nullptr;
    Table *klient = nullptr;
};

} // namespace kadrix::test
