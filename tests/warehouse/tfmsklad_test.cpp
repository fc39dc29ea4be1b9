// The warehouse screen: rights by user type, the purchase-price column, the history query and
// the lifetime of the shared table objects.
#include "warehousefixture.h"

#include "core/clock.h"
#include "ui/datepicker.h"
#include "ui/screenlink.h"
#include "support/gridmouse.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>

#include <set>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class SkladTest : public WarehouseTest
{
protected:
    void seedMore() override
    {
        // Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil
        const struct
        {
            const char *kart;
            int koper, kol;
            QDate data;
            int userid;
        } rows[] = {
            {"A1", 1, 5, QDate(2026, 3, 1), 1},   {"A1", 2, 2, QDate(2026, 3, 5), 1},
            {"B2", 3, 1, QDate(2026, 3, 10), 2},  {"C3", 1, 4, QDate(2026, 2, 20), 1},
            {"ZZ", 1, 9, QDate(2026, 3, 2), 1},   // no card with this code
            {"B2", 5, 1, QDate(2026, 3, 11), 77}, // no such user
        };
        int ko = 1;
        for (const auto &r : rows)
            Database::exec("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, "
                           "Kfil) VALUES (?, ?, ?, ?, 10, ?, '12:00:00', ?, 1)",
                           {ko++, r.kart, r.koper, r.kol, r.data, r.userid});
    }

    // The rows the history grid lists, as "name kol" texts.
    static std::multiset<QString> listed(TfmSklad *w)
    {
        std::multiset<QString> rows;
        DBGrid *grid = w->DBGrid3;
        if (!w->Query1->isOpen())
            return rows;
        for (int r = 0; r < w->Query1->viewRowCount(); ++r)
            rows.insert(grid->cellText(r, 0) + ' ' + grid->cellText(r, 1));
        return rows;
    }
};

struct RightsCase
{
    const char *user, *password;
    bool checkBoxEnabled, gridReadOnly;
    const char *warning;
};

class SkladRightsTest : public SkladTest, public ::testing::WithParamInterface<RightsCase>
{
};

} // namespace

TEST_P(SkladRightsTest, RightsFollowTheUserType)
{
    const RightsCase c = GetParam();
    inWarehouse(
        [&](TfmSklad *w) {
            EXPECT_EQ(w->windowTitle(), "Склад");
            EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
            EXPECT_EQ(w->cbPok->isEnabled(), c.checkBoxEnabled);
            EXPECT_FALSE(w->cbPok->isChecked());
            EXPECT_EQ(w->DBGrid1->isReadOnly(), c.gridReadOnly);
            EXPECT_EQ(w->Label6->text(), c.warning);
            // The purchase price starts hidden and follows the check box.
            DBGridColumn *pok = w->DBGrid1->columnByField("Cena_pok");
            EXPECT_EQ(pok->title(), "Цена пок.");
            EXPECT_FALSE(pok->visible());
            if (c.checkBoxEnabled) {
                click(w->cbPok);
                EXPECT_TRUE(pok->visible());
                click(w->cbPok);
                EXPECT_FALSE(pok->visible());
            }
            // The stock in the order of goods names.
            EXPECT_EQ(w->DBGrid1->cellText(0, 1), "Альбом");
            EXPECT_EQ(w->DBGrid1->cellText(2, 1), "Плёнка");
            EXPECT_EQ(w->DBGrid1->cellText(0, 5), "100,00");
        },
        c.user, c.password);
}

INSTANTIATE_TEST_SUITE_P(
    UserTypes, SkladRightsTest,
    ::testing::Values(RightsCase{"admin", "secret", true, false,
                                 "Внимание! База доступна для редактирования!"},
                      RightsCase{"oper", "pw", false, true, ""}),
    [](const ::testing::TestParamInfo<RightsCase> &info) { return std::string(info.param.user); });

TEST_F(SkladTest, HistoryQueryListsOneKindInThePeriod)
{
    const struct
    {
        int kind;
        QDate from, to;
        std::multiset<QString> rows;
    } cases[] = {
        {-1, QDate(2026, 1, 1), QDate(2026, 12, 31), {}}, // nothing chosen
        {1, QDate(2026, 3, 1), QDate(2026, 3, 31), {"Альбом 5"}},
        {1, QDate(2026, 2, 20), QDate(2026, 3, 1), {"Альбом 5", "Плёнка 4"}}, // both ends in
        {1, QDate(2026, 3, 31), QDate(2026, 3, 1), {}},                       // inverted
        {3, QDate(2026, 3, 1), QDate(2026, 3, 31), {"Батарейка 1"}},
        {5, QDate(2026, 3, 1), QDate(2026, 3, 31), {}}, // its user is gone
        {0, QDate(2026, 3, 1), QDate(2026, 3, 31), {"Альбом 5", "Альбом 2", "Батарейка 1"}},
    };
    inWarehouse([&](TfmSklad *w) {
        EXPECT_EQ(w->rgOperItemIndex(), -1);
        for (const auto &c : cases) {
            if (c.kind >= 0)
                click(find<QRadioButton>(w->rgOper, QString("rgOper%1").arg(c.kind)));
            w->DTP1->setDate(c.from);
            w->DTP2->setDate(c.to);
            click(w->bbSel);
            EXPECT_EQ(listed(w), c.rows)
                << "kind " << c.kind << " from " << c.from.toString(Qt::ISODate).toStdString();
        }
        // A row names the user who recorded it.
        click(find<QRadioButton>(w->rgOper, "rgOper3"));
        click(w->bbSel);
        ASSERT_EQ(w->Query1->viewRowCount(), 1);
        EXPECT_EQ(w->DBGrid3->cellText(0, 4), "Оператор Петрова");
        EXPECT_FALSE(w->DBGrid3->columnByField("vid")->visible()) << "one kind: no kind column";

        // "Все" says the kind of each movement.
        click(find<QRadioButton>(w->rgOper, "rgOper0"));
        w->DTP1->setDate(QDate(2026, 3, 1));
        w->DTP2->setDate(QDate(2026, 3, 31));
        click(w->bbSel);
        ASSERT_TRUE(w->DBGrid3->columnByField("vid")->visible());
        const int vid = w->DBGrid3->columnCount() - 1;
        std::multiset<QString> kinds;
        for (int r = 0; r < w->Query1->viewRowCount(); ++r)
            kinds.insert(w->DBGrid3->cellText(r, 1) + ' ' + w->DBGrid3->cellText(r, vid));
        EXPECT_EQ(kinds, (std::multiset<QString>{"5 Приход", "2 Расход (пункты)", "1 Продажа"}));
    });
}

// The chosen kind stays between openings; the period goes back to today at each opening; the
// shared tables are open only while the screen is.
TEST_F(SkladTest, ReopeningKeepsTheKindAndResetsThePeriod)
{
    Table *stock = nullptr;
    Table *history = nullptr;
    inWarehouse([&](TfmSklad *w) {
        stock = w->findChild<Table *>("TSklad");
        history = w->findChild<Table *>("THiss");
        ASSERT_TRUE(stock && history);
        EXPECT_TRUE(stock->isOpen());
        EXPECT_TRUE(history->isOpen());
        EXPECT_EQ(w->DTP1->date(), QDate(2026, 3, 15));
        click(find<QRadioButton>(w->rgOper, "rgOper2"));
        w->DTP1->setDate(QDate(2026, 1, 1));
        click(w->BBOk);
    });
    EXPECT_FALSE(stock->isOpen());
    EXPECT_FALSE(history->isOpen());
    Clock::set(QDateTime(QDate(2026, 3, 16), QTime(9, 0)));
    inWarehouse([&](TfmSklad *w) {
        EXPECT_EQ(w->rgOperItemIndex(), 2);
        EXPECT_EQ(w->DTP1->date(), QDate(2026, 3, 16));
        EXPECT_EQ(w->DTP2->date(), QDate(2026, 3, 16));
        click(w->N10); // "Вы&ход"
    });
    EXPECT_FALSE(stock->isOpen());
}

// The administrator's edit of a card in the grid is kept by OK and dropped by "Отменить".
TEST_F(SkladTest, OkKeepsAnEditAndCancelDropsIt)
{
    const struct
    {
        const char *button, *price;
        double stored;
    } cases[] = {{"BBOk", "111", 111}, {"BBCanc", "222", 111}};
    for (const auto &c : cases) {
        inWarehouse([&](TfmSklad *w) {
            DBGrid *grid = w->DBGrid1;
            grid->setSelectedIndex(5); // "Цена прод." of the first card, A1
            type(grid, c.price, false);
            ASSERT_TRUE(grid->editor());
            pressKey(grid->editor(), Qt::Key_Return);
            EXPECT_TRUE(w->TSklad->isEditing());
            click(find<QPushButton>(w, c.button));
        });
        EXPECT_DOUBLE_EQ(scalar("SELECT Cena_pro FROM sklad WHERE Kart = 'A1'").toDouble(),
                         c.stored)
            << c.button;
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM hissklad").toInt(), 6); // edits write no history
}

// The administrator may recode a card in the grid, but not to no code nor to another card's.
TEST_F(SkladTest, GridRefusesAnEmptyOrUsedCode)
{
    const struct
    {
        const char *typed, *message, *stored;
    } cases[] = {
        {" ", "Введите код товара !!!", "A1"},
        {"B2", "Код B2 уже есть у товара \"Батарейка\".\r\nВведите другой код !!!", "A1"},
        {"A1", nullptr, "A1"}, // its own code
        {"A7", nullptr, "A7"},
    };
    for (const auto &c : cases) {
        inWarehouse([&](TfmSklad *w) {
            DBGrid *grid = w->DBGrid1;
            ASSERT_EQ(grid->cellText(grid->currentRow(), 1), "Альбом");
            grid->setSelectedIndex(0);
            type(grid, c.typed, false);
            ASSERT_TRUE(grid->editor());
            if (c.message)
                expectMessage(c.message, QMessageBox::Critical);
            pressKey(grid->editor(), Qt::Key_Return);
            expectAllShown();
            click(c.message ? w->BBCanc : w->BBOk);
        });
        EXPECT_EQ(scalar("SELECT Kart FROM sklad WHERE Art = 'Альбом'").toString(), c.stored)
            << c.typed;
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sklad WHERE Kart = 'B2'").toInt(), 1);
}

TEST_F(SkladTest, MenuItemsWaitForTheirScreens)
{
    inWarehouse([&](TfmSklad *w) {
        const struct
        {
            const char *name, *caption, *screen;
        } items[] = {
            {"N1", "&Новый товар", "Tfmnprix"},
            {"N2", "&Приход", "TfmNaklPrix"},
            {"N3", "Пе&редача на \"точки\"", "TfmNaklRasx"},
            {"N5", "Накладная и ценники", "TfmdokPrix"},
            {"N8", "Приём данных", "TInputFile"},
            {"N9", "Передача данных", "TOutputFile"},
            {"N11", "Приход", "TfmNaklPrix"},
            {"N12", "Расход", "TfmNaklRasx"},
        };
        for (const auto &i : items) {
            auto *a = find<QAction>(w, i.name);
            EXPECT_EQ(a->text(), i.caption);
            EXPECT_EQ(a->isEnabled(), ScreenLink::find(i.screen) != nullptr) << i.name;
        }
        EXPECT_TRUE(w->N1->isEnabled());
        EXPECT_TRUE(w->N2->isEnabled());
        EXPECT_EQ(w->N6->text(), "Остатки по складу на дату");
        EXPECT_FALSE(w->N6->isEnabled());
        // "Печать" carries no action: it is shown disabled.
        EXPECT_EQ(w->bbPrint->text(), "Печать");
        EXPECT_FALSE(w->bbPrint->isEnabled());
        EXPECT_EQ(w->DBGrid1->popupMenu(), w->PopupMenu1);
    });
}

namespace {

// Names where a national collation and the characters' codes disagree: letter case, "ё" and
// "е", Latin and Cyrillic, a bracket. On the server the shop is a database made to sort text
// the Russian way (ICU), as a shop's own server may be.
const QStringList TrickyNames{"ёлка",  "Ёлка",  "Ель",    "елка",
                              "Zebra", "apple", "Яблоко", "[скобка]"};

class SkladNamesTest : public WarehouseTest
{
protected:
    QString serverDatabaseWith() const override
    {
        return "LOCALE_PROVIDER icu ICU_LOCALE 'ru-RU' TEMPLATE template0";
    }
    void seedMore() override
    {
        for (int i = 0; i < TrickyNames.size(); ++i) {
            const QString kart = QString("N%1").arg(i);
            Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Data, "
                           "Summa) VALUES (?, ?, 'шт', 1, 1, 2, ?, 2)",
                           {kart, TrickyNames[i], QDate(2026, 1, 10)});
            Database::exec("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, "
                           "Kfil) VALUES (?, ?, 1, 1, 1, ?, '12:00:00', 1, 1)",
                           {i + 1, kart, QDate(2026, 3, 1 + i % 3)});
        }
    }
    // The texts of a column's cells, every row of the list.
    static QStringList column(DBGrid *grid, const QString &field)
    {
        int c = 0;
        while (c < grid->columnCount() &&
               grid->column(c)->fieldName().compare(field, Qt::CaseInsensitive) != 0)
            ++c;
        QStringList out;
        for (int r = 0; r < grid->dataset()->viewRowCount(); ++r)
            out << grid->cellText(r, c);
        return out;
    }
};

} // namespace

// A list sorted by a name by the click on its title comes in the order of the characters'
// codes on either store, as the file's SQLite compares text; typing a name's beginning finds
// it in that order (a prefix bounds the names that begin with it only there).
TEST_F(SkladNamesTest, ListsSortedByANameGoByCodeAndTypingFindsTheName)
{
    QStringList names = TrickyNames;
    names << "Альбом"
          << "Батарейка"
          << "Плёнка";
    QStringList byCode = names;
    std::sort(byCode.begin(), byCode.end());
    // The stock list by name, letter case aside (the folded text first), then by the name.
    QStringList folded = names;
    std::sort(folded.begin(), folded.end(), [](const QString &a, const QString &b) {
        return std::pair(a.toLower(), a) < std::pair(b.toLower(), b);
    });
    inWarehouse(
        [&](TfmSklad *w) {
            clickTitle(w->DBGrid1, "Kart");
            clickTitle(w->DBGrid1, "Art");
            EXPECT_EQ(column(w->DBGrid1, "Art"), folded);
            clickTitle(w->DBGrid1, "Art");
            QStringList reversed(folded.rbegin(), folded.rend());
            EXPECT_EQ(column(w->DBGrid1, "Art"), reversed);
            clickTitle(w->DBGrid1, "Art");

            // Typed in the name column: the first name that begins with it, letter case aside (a
            // short keyboard interval, after which each typing is a search of its own).
            const int interval = QApplication::keyboardInputInterval();
            QApplication::setKeyboardInputInterval(60);
            const struct
            {
                const char *typed, *found;
            } typed[] = {{"z", "Zebra"}, {"ё", "Ёлка"}, {"[", "[скобка]"}, {"ел", "елка"}};
            for (const auto &t : typed) {
                SCOPED_TRACE(t.typed);
                QTest::qWait(QApplication::keyboardInputInterval() + 20);
                leftClick(w->DBGrid1, cellCentre(w->DBGrid1, 0, "Art"));
                for (const QChar c : QString::fromUtf8(t.typed))
                    QTest::sendKeyEvent(QTest::Click, w->DBGrid1->viewport(), Qt::Key_unknown,
                                        QString(c), Qt::NoModifier);
                EXPECT_EQ(w->TSklad->fieldByName("Art")->asString(), QString::fromUtf8(t.found));
            }
            QApplication::setKeyboardInputInterval(interval);

            // A filter that compares a name goes by code too, with letter case and without.
            for (const bool ci : {false, true}) {
                SCOPED_TRACE(ci ? "letter case aside" : "letter case counts");
                w->TSklad->setFilter("Art >= 'a'");
                w->TSklad->setFilterCaseInsensitive(ci);
                w->TSklad->setFiltered(true);
                QStringList kept;
                for (const QString &name : folded)
                    if ((ci ? name.toLower() : name) >= "a")
                        kept << name;
                EXPECT_EQ(column(w->DBGrid1, "Art"), kept);
                w->TSklad->setFiltered(false);
            }

            // The movements of the period (a query), sorted by the goods' names.
            click(find<QRadioButton>(w->rgOper, "rgOper1"));
            w->DTP1->setDate(QDate(2026, 3, 1));
            w->DTP2->setDate(QDate(2026, 3, 31));
            click(w->bbSel);
            clickTitle(w->DBGrid3, "art");
            QStringList moved = TrickyNames;
            std::sort(moved.begin(), moved.end());
            EXPECT_EQ(column(w->DBGrid3, "art"), moved);
        },
        "oper", "pw"); // whose stock list is read-only: typing there searches
}
