#include "support/harness.h"

#include "core/engine/dataset.h"
#include "core/store/schema.h"
#include "shell/screens.h"
#include "shell/tfmguide.h"
#include "ui/dbnavigator.h"
#include "ui/operatorkeys.h"
#include "ui/rxdbgrid.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class GuideTest : public ScreenTest
{
protected:
    void seed() override
    {
        Database::exec("INSERT INTO bonus (Kbonus, Nbonus, Procent) VALUES (2, 'Постоянный', 5)");
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(signIn(AdminName, AdminPassword));
    }
    QAction *command(const char *name) { return find<QAction>(findScreen("TTopForm"), name); }
    static RxDBGrid *grid(QWidget *guide) { return guide->findChild<RxDBGrid *>("RxDBGrid1"); }
    static Table *table(QWidget *guide) { return guide->findChild<Table *>("Table"); }
    static QVariant stored(const QString &sql) { return Database::scalar(sql); }
};

TEST_F(GuideTest, EachReferenceBookCommandOpensTheEditorOnItsTable)
{
    const struct
    {
        const char *command, *heading, *table;
    } books[] = {
        {"N3", "Типы и тарифы фотографий", "ttfoto.db"},
        {"N6", "Скидки", "bonus.db"},
        {"N7", "Филиалы", "filials.db"},
        {"N13", "Банковские реквизиты", "bankrek.db"},
        {"N14", "Показания счётчика", "counter.db"},
        {"N15", "Настройка системы подарков", "present.db"},
        {"N17", "Общий справочник", "genguide.db"},
        {"N24", "Типы клиентов", "typekl.db"},
    };
    for (const auto &book : books) {
        SCOPED_TRACE(book.command);
        whenModal("TfmGuide", [&](QWidget *guide) {
            EXPECT_EQ(guide->windowTitle(), "Справочник");
            EXPECT_EQ(find<QLabel>(guide, "Label1")->text(), book.heading);
            EXPECT_TRUE(table(guide)->isOpen());
            // Every field, in stored order, titled by its name.
            QStringList titles, fields;
            for (int i = 0; i < grid(guide)->columnCount(); ++i)
                titles << grid(guide)->column(i)->title();
            for (const FieldDef &f : Schema::table(book.table).fields)
                fields << f.name;
            EXPECT_EQ(titles, fields);
            // Each use starts on the first cell, wherever the last one was left.
            EXPECT_EQ(grid(guide)->selectedIndex(), 0);
            grid(guide)->setSelectedIndex(grid(guide)->columnCount() - 1);
            click(find<QPushButton>(guide, "BitBtn2"));
        });
        click(command(book.command));
        expectAllShown();
        EXPECT_FALSE(table(findScreen("TfmGuide"))->isOpen()) << "closed on leaving";
    }
}

TEST_F(GuideTest, CancelLeavesTheTableUnchangedAndOkStoresTheChange)
{
    const struct
    {
        const char *button;
        const char *expected;
    } cases[] = {{"BitBtn2", "Постоянный"}, {"BitBtn1", "Особый"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        whenModal("TfmGuide", [&](QWidget *guide) {
            selectCell(grid(guide), 1, "Nbonus");
            typeKeys(guide, "Особый");
            pressKeyIn(guide, Qt::Key_Tab); // the cell is written, the row still in edit
            EXPECT_EQ(table(guide)->state(), Dataset::State::Edit);
            click(find<QPushButton>(guide, c.button));
        });
        click(command("N6"));
        expectAllShown();
        EXPECT_EQ(stored("SELECT Nbonus FROM bonus WHERE Kbonus = 2").toString(), c.expected);
    }
}

TEST_F(GuideTest, TheTitleBarDropsAnUnpostedChange)
{
    whenModal("TfmGuide", [&](QWidget *guide) {
        selectCell(grid(guide), 1, "Procent");
        typeKeys(guide, "7");
        expectMessage("Сохранить изменения?", QMessageBox::Question, QMessageBox::No);
        guide->close();
    });
    click(command("N6"));
    expectAllShown();
    EXPECT_EQ(stored("SELECT Procent FROM bonus WHERE Kbonus = 2").toDouble(), 5.0);
    EXPECT_FALSE(table(findScreen("TfmGuide"))->isOpen());
}

TEST_F(GuideTest, TheCounterBookShowsItsOneRowForCorrection)
{
    Database::exec("UPDATE counter SET Foto = 1500, Film = 40");
    whenModal("TfmGuide", [&](QWidget *guide) {
        RxDBGrid *g = grid(guide);
        ASSERT_EQ(g->rowCount(), 1);
        EXPECT_EQ(g->cellText(0, columnOf(g, "Foto")), "1500");
        EXPECT_EQ(g->cellText(0, columnOf(g, "Film")), "40");
        // Its one row is corrected in place, never doubled or deleted.
        auto *nav = find<DBNavigator>(guide, "DBNavigator1");
        EXPECT_FALSE(nav->button(DBNavigator::Insert)->isVisible());
        EXPECT_FALSE(nav->button(DBNavigator::Delete)->isVisible());
        selectCell(g, 0, "Film");
        pressKeyIn(guide, Qt::Key_Down);
        pressKeyIn(guide, Qt::Key_Insert);
        pressKeyIn(guide, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(g->rowCount(), 1);
        typeKeys(guide, "42");
        click(find<QPushButton>(guide, "BitBtn1"));
    });
    click(command("N14"));
    expectAllShown();
    EXPECT_EQ(stored("SELECT Film FROM counter").toInt(), 42);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM counter").toInt(), 1);
}

// A counter table that lost its row may be given one, and no more.
TEST_F(GuideTest, AnEmptyCounterBookTakesOneRow)
{
    Database::exec("DELETE FROM counter");
    whenModal("TfmGuide", [&](QWidget *guide) {
        RxDBGrid *g = grid(guide);
        auto *nav = find<DBNavigator>(guide, "DBNavigator1");
        click(nav->button(DBNavigator::Insert));
        selectCell(g, g->currentRow(), "Foto");
        typeKeys(guide, "1500");
        pressKeyIn(guide, Qt::Key_Down); // stays on the one row
        pressKeyIn(guide, Qt::Key_Down);
        EXPECT_EQ(g->rowCount(), 1);
        EXPECT_FALSE(nav->button(DBNavigator::Insert)->isVisible());
        click(find<QPushButton>(guide, "BitBtn1"));
    });
    click(command("N14"));
    expectAllShown();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM counter").toInt(), 1);
    EXPECT_EQ(stored("SELECT Foto FROM counter").toInt(), 1500);
}

// A value the engine refuses (of the wrong type, or a duplicate key on posting: the editor
// works on any table, klient.DB has a unique key) keeps the row in edit: OK shows the message
// and does not close the screen until the edit is corrected or cancelled.
TEST_F(GuideTest, OkWithARefusedValueKeepsTheScreenOpen)
{
    Database::exec("INSERT INTO klient (Kodkl, Klname) VALUES (1, 'Иванов')");
    const struct
    {
        const char *file;
        bool newRow;
        const char *field, *typed, *message;
        Dataset::State state;
    } cases[] = {
        {"bonus.db", false, "Procent", "пять",
         "Значение 'пять' не подходит для поля Procent: нужно число.", Dataset::State::Edit},
        {"klient.DB", true, "Kodkl", "1",
         "Запись с таким ключом уже есть в таблице klient: Kodkl = 1.", Dataset::State::Insert},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        whenModal("TfmGuide", [&](QWidget *guide) {
            if (c.newRow)
                click(find<DBNavigator>(guide, "DBNavigator1")->button(DBNavigator::Insert));
            selectCell(grid(guide), grid(guide)->currentRow(), c.field);
            typeKeys(guide, c.typed);
            expectMessage(c.message, QMessageBox::Critical);
            click(find<QPushButton>(guide, "BitBtn1"));
            expectAllShown();
            EXPECT_TRUE(guide->isVisible());
            EXPECT_EQ(table(guide)->state(), c.state);
            click(find<QPushButton>(guide, "BitBtn2"));
        });
        QWidget *guide = findScreen("TfmGuide");
        table(guide)->setTableName(c.file);
        showModal(guide);
        expectAllShown();
        EXPECT_FALSE(table(guide)->isOpen());
    }
    EXPECT_EQ(stored("SELECT Procent FROM bonus WHERE Kbonus = 2").toDouble(), 5.0);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM klient").toInt(), 1);
}

TEST_F(GuideTest, OkDropsANewRowNobodyTypedInto)
{
    const int before = stored("SELECT COUNT(*) FROM filials").toInt();
    whenModal("TfmGuide", [&](QWidget *guide) {
        click(find<DBNavigator>(guide, "DBNavigator1")->button(DBNavigator::Insert));
        ASSERT_EQ(table(guide)->state(), Dataset::State::Insert);
        click(find<QPushButton>(guide, "BitBtn1"));
    });
    click(command("N7"));
    expectAllShown();
    EXPECT_FALSE(findScreen("TfmGuide")->isVisible());
    EXPECT_EQ(stored("SELECT COUNT(*) FROM filials").toInt(), before);
}

TEST_F(GuideTest, RowsAreAddedAndDeletedWithTheNavigator)
{
    whenModal("TfmGuide", [&](QWidget *guide) {
        auto *nav = find<DBNavigator>(guide, "DBNavigator1");
        click(nav->button(DBNavigator::Insert));
        selectCell(grid(guide), grid(guide)->currentRow(), "Kfil");
        typeKeys(guide, "7");
        pressKeyIn(guide, Qt::Key_Tab);
        typeKeys(guide, "Точка на рынке");
        click(nav->button(DBNavigator::Post));
        EXPECT_EQ(stored("SELECT Nfil FROM filials WHERE Kfil = 7").toString(), "Точка на рынке");

        ASSERT_TRUE(table(guide)->locate("Kfil", 7));
        expectMessage("Удалить запись?", QMessageBox::Question, QMessageBox::Yes);
        click(nav->button(DBNavigator::Delete));
        expectAllShown();
        click(find<QPushButton>(guide, "BitBtn1"));
    });
    click(command("N7"));
    expectAllShown();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM filials WHERE Kfil = 7").toInt(), 0);
}

// The books name each other's rows by code: a row other rows use is not deleted, and every row
// needs a code of its own; a client type's tariff and discount exist.
TEST_F(GuideTest, RowsOtherRowsUseAndRowsWithoutTheirOwnCodeAreRefused)
{
    // Tariff 3, discount 1, client type "S" and branch 1 come with every new database; the
    // type "S" names tariff 3 and discount 1, the administrator branch 1.
    Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (1, 'Иванов', 'S')");
    Database::exec("INSERT INTO hisfoto (Kodkl, Ko, Kodtarif, Kbonus) VALUES (1, 10, 3, 1)");
    Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Kbonus) VALUES (1, 'A1', 11, 2)");
    Database::exec("INSERT INTO filials (Kfil, Nfil) VALUES (2, 'Пустой')");
    enum Action { Delete, Insert };
    const struct
    {
        const char *command, *file, *key;
        QVariant code;
        Action action;
        QVector<QPair<const char *, const char *>> typed; // field, text of a new row
        const char *message;
    } cases[] = {
        {"N3",
         "ttfoto",
         "Kodtarif",
         3,
         Delete,
         {},
         "Удалить нельзя: тариф 3 используется (заказы фото: 1; типы клиентов: 1; тариф фото на "
         "паспорт)."},
        {"N6",
         "bonus",
         "Kbonus",
         2,
         Delete,
         {},
         "Удалить нельзя: скидка 2 используется (продажи товаров: 1)."},
        {"N24",
         "typekl",
         "Kltype",
         "S",
         Delete,
         {},
         "Удалить нельзя: тип клиента S используется (клиенты: 1)."},
        {"N7",
         "filials",
         "Kfil",
         1,
         Delete,
         {},
         "Удалить нельзя: филиал 1 используется (пользователи: 1)."},
        {"N3", "ttfoto", "", {}, Insert, {{"Ntarif", "Без кода"}}, "Введите код (поле Kodtarif)."},
        {"N6",
         "bonus",
         "",
         {},
         Insert,
         {{"Kbonus", "1"}, {"Nbonus", "Вторая"}},
         "Код 1 уже занят: скидка с этим кодом уже есть."},
        {"N24",
         "typekl",
         "",
         {},
         Insert,
         {{"Kltype", "V"}, {"Kbonus", "Без"}}, // the discount chosen by name, no tariff
         "Тарифа с пустым кодом нет в справочнике тарифов (поле Kodtarif)."},
        {"N24",
         "typekl",
         "",
         {},
         Insert,
         {{"Kltype", "V"}, {"Kodtarif", "Ст"}}, // "Стандартный", no discount
         "Скидки с пустым кодом нет в справочнике скидок (поле Kbonus)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const int before = stored(QString("SELECT COUNT(*) FROM %1").arg(c.file)).toInt();
        whenModal("TfmGuide", [&](QWidget *guide) {
            auto *nav = find<DBNavigator>(guide, "DBNavigator1");
            if (c.action == Delete) {
                ASSERT_TRUE(table(guide)->locate(c.key, c.code));
                expectMessage("Удалить запись?", QMessageBox::Question, QMessageBox::Yes);
                expectMessage(c.message, QMessageBox::Critical);
                click(nav->button(DBNavigator::Delete));
            } else {
                click(nav->button(DBNavigator::Insert));
                for (const auto &[field, text] : c.typed) {
                    selectCell(grid(guide), grid(guide)->currentRow(), field);
                    typeKeys(guide, QString::fromUtf8(text));
                }
                expectMessage(c.message, QMessageBox::Critical);
                click(nav->button(DBNavigator::Post));
                EXPECT_EQ(table(guide)->state(), Dataset::State::Insert);
            }
            expectAllShown();
            click(find<QPushButton>(guide, "BitBtn2"));
        });
        click(command(c.command));
        expectAllShown();
        EXPECT_EQ(stored(QString("SELECT COUNT(*) FROM %1").arg(c.file)).toInt(), before);
    }
    // What nothing uses goes; a code used nowhere else may be changed.
    whenModal("TfmGuide", [&](QWidget *guide) {
        ASSERT_TRUE(table(guide)->locate("Kfil", 2));
        expectMessage("Удалить запись?", QMessageBox::Question, QMessageBox::Yes);
        click(find<DBNavigator>(guide, "DBNavigator1")->button(DBNavigator::Delete));
        click(find<QPushButton>(guide, "BitBtn1"));
    });
    click(command("N7"));
    expectAllShown();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM filials WHERE Kfil = 2").toInt(), 0);
}

// A code other rows name cannot be changed under them.
TEST_F(GuideTest, AUsedCodeIsNotChanged)
{
    Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Kbonus) VALUES (1, 'A1', 11, 2)");
    whenModal("TfmGuide", [&](QWidget *guide) {
        ASSERT_TRUE(table(guide)->locate("Kbonus", 2));
        selectCell(grid(guide), grid(guide)->currentRow(), "Kbonus");
        typeKeys(guide, "5");
        expectMessage("Изменить код нельзя: скидка 2 используется (продажи товаров: 1).",
                      QMessageBox::Critical);
        click(find<QPushButton>(guide, "BitBtn1"));
        expectAllShown();
        click(find<QPushButton>(guide, "BitBtn2"));
    });
    click(command("N6"));
    expectAllShown();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM bonus WHERE Kbonus = 2").toInt(), 1);
}

} // namespace

namespace {

// The discount book shows and takes a discount as a percentage and stores the fraction the
// prices multiply by; a percentage outside 0 to 100 is refused and nothing is stored.
TEST_F(GuideTest, TheDiscountBookTakesPercentages)
{
    Database::exec("UPDATE bonus SET Procent = 0.05 WHERE Kbonus = 2");
    const struct
    {
        const char *typed;
        const char *message; // empty: taken
        double stored;
        const char *shown;
    } cases[] = {
        {"10", "", 0.1, "10"},
        {"12,5", "", 0.125, "12,5"},
        {"0", "", 0, "0"},
        {"100", "", 1, "100"},
        {"500", "Скидка 500 % невозможна: она задаётся в процентах, от 0 до 100.", 0.05, "5"},
        {"-5", "Скидка -5 % невозможна: она задаётся в процентах, от 0 до 100.", 0.05, "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        whenModal("TfmGuide", [&](QWidget *guide) {
            RxDBGrid *g = grid(guide);
            EXPECT_EQ(g->cellText(1, columnOf(g, "Procent")), "5");
            selectCell(g, 1, "Procent");
            typeKeys(guide, c.typed);
            if (*c.message) {
                expectMessage(c.message, QMessageBox::Critical);
                click(find<QPushButton>(guide, "BitBtn1"));
                expectAllShown();
                click(find<QPushButton>(guide, "BitBtn2"));
            } else {
                click(find<QPushButton>(guide, "BitBtn1"));
            }
        });
        click(command("N6"));
        expectAllShown();
        EXPECT_DOUBLE_EQ(stored("SELECT Procent FROM bonus WHERE Kbonus = 2").toDouble(), c.stored);
        whenModal("TfmGuide", [&](QWidget *guide) {
            EXPECT_EQ(grid(guide)->cellText(1, columnOf(grid(guide), "Procent")), c.shown);
            click(find<QPushButton>(guide, "BitBtn2"));
        });
        click(command("N6"));
        expectAllShown();
        Database::exec("UPDATE bonus SET Procent = 0.05 WHERE Kbonus = 2");
    }
}

// The client-type book names a type's tariff and discount: both are shown and chosen by name
// from a drop-down, and the code is stored.
TEST_F(GuideTest, TheClientTypeBookChoosesTariffAndDiscountByName)
{
    whenModal("TfmGuide", [&](QWidget *guide) {
        RxDBGrid *g = grid(guide);
        ASSERT_GE(g->rowCount(), 1);
        EXPECT_EQ(g->cellText(0, columnOf(g, "Kodtarif")),
                  stored("SELECT Ntarif FROM ttfoto WHERE Kodtarif = 3").toString());
        EXPECT_EQ(g->cellText(0, columnOf(g, "Kbonus")),
                  stored("SELECT Nbonus FROM bonus WHERE Kbonus = 1").toString());
        selectCell(g, 0, "Kbonus");
        pressKeyIn(guide, Qt::Key_F2);
        auto *editor = g->findChild<QComboBox *>("InplaceEditor");
        ASSERT_NE(editor, nullptr);
        const int index = editor->findText("Постоянный");
        ASSERT_GE(index, 0);
        editor->setCurrentIndex(index);
        Q_EMIT editor->activated(index);
        click(find<QPushButton>(guide, "BitBtn1"));
    });
    click(command("N24"));
    expectAllShown();
    EXPECT_EQ(stored("SELECT Kbonus FROM typekl WHERE Kltype = 'S'").toInt(), 2);
}

} // namespace
