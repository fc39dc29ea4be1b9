// The journal screen behind "Протокол", and the journal rows of the changes made through the
// reference books, the users editor and the cash expense list.

#include "clients/printgifts.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/password.h"
#include "core/settings.h"
#include "core/report/reportdocument.h"
#include "shell/screens.h"
#include "shell/tformlogin.h"
#include "support/gridmouse.h"
#include "support/harness.h"

#include "support/journalrows.h"
#include "ui/dbgrid.h"
#include "ui/reportpreview.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

// Drives the journal from both ends: one test reads, filters and prints it through the journal
// window, the other two change data through the screens' tables and compare the rows that appear.
// Screens are looked up in the running program, and a modal window is handled by a callback queued
// before the click that opens it. The tests that compare rows count them after signing in, because
// signing in writes rows of its own, and look only past that count. They finish by asking the
// journal to verify itself.
class JournalScreenTest : public ScreenTest
{
protected:
    // Rows of other days and users, written as the operations write them.
    static void journalRow(const QDate &day, const QString &user, const QString &kind, int ko,
                           double amount, const QString &text)
    {
        // The clock is shared by the whole program, so it is moved to noon of the wanted day for
        // this one row and then put back; otherwise the journal window's default period, which
        // ends today, would shift for the rest of the test.
        const QDateTime was = Clock::now();
        Clock::set(QDateTime(day, QTime(12, 0)));
        Transaction t;
        Journal::appendAs(1, user, 1, kind, ko, amount, text);
        t.commit();
        Clock::set(was);
    }
    QWidget *top() { return findScreen("TTopForm"); }
    // Opens the journal, runs check on it and closes it.
    void withJournal(const std::function<void(QWidget *)> &check)
    {
        // The handler is queued first because the click below does not return until the modal
        // window closes. The checks run inside it, and closing the journal is what lets the click
        // finish.
        whenModal("TfmJournal", [&](QWidget *j) {
            check(j);
            click(find<QPushButton>(j, "ButtonClose"));
        });
        click(find<QAction>(top(), "N12"));
        // Fails the test if the journal never opened, so checks that did not run cannot pass
        // unnoticed.
        expectAllShown();
    }
    QString total(QWidget *j) { return find<QLabel>(j, "TotalLabel")->text(); }
    int shown(QWidget *j) { return find<Query>(j, "Query1")->recordCount(); }
    QString firstText(QWidget *j)
    {
        // Moves the query to its first row, so the text read is the top line in the order the
        // screen shows.
        auto *q = find<Query>(j, "Query1");
        q->first();
        return q->fieldByName("Text")->asString();
    }
};

} // namespace

// Narrows one journal step by step, by kind, then text, then user, and prints it with the filters
// cleared. Each filter stays set until it is changed, and the list is read again after a click on
// ButtonShow.
TEST_F(JournalScreenTest, NewestFirstFilteredAndTotalledThenPrinted)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    // The administrator's rows: the sign-in, and the day's copy of the database on a file store
    // (a server's database is copied by the server's own tools).
    const int own = onServer() ? 1 : 2;
    // Dated in the previous month to test the lower end of the default period: if it were
    // included, the total below would be 125,25.
    journalRow(QDate(2026, 2, 27), "kassa", Journal::Sale, 7, 100, "Продажа в феврале");
    journalRow(QDate(2026, 3, 2), "kassa", Journal::Sale, 8, 10.5, "Продажа A1 Иванову");
    journalRow(QDate(2026, 3, 3), "oper", Journal::Sale, 9, 4.25, "Продажа 100%_скидка");
    journalRow(QDate(2026, 3, 4), "kassa", Journal::Return, 8, 10.5, "Возврат A1");

    withJournal([&](QWidget *j) {
        // This month up to today, newest first: the sign-in of today leads.
        EXPECT_EQ(shown(j), 3 + own);
        // The three March rows give 10.50 + 4.25 + 10.50 = 25.25; the return adds to the sum like
        // a sale, and the administrator's own rows add nothing. On a file store the count is 3 + 2
        // = 5.
        EXPECT_EQ(total(j), QString("Строк: %1   Сумма: 25,25").arg(3 + own));
        if (!onServer())
            EXPECT_EQ(firstText(j).left(5), "Ежедн"); // the backup came after the sign-in

        auto *kind = find<QComboBox>(j, "KindBox");
        // Only the March sales of 10.50 and 4.25 remain, the one of 3 March on top. The February
        // sale is of the same kind, so a count of 2 also shows that the period still applies.
        kind->setCurrentIndex(kind->findText(Journal::Sale));
        click(find<QPushButton>(j, "ButtonShow"));
        EXPECT_EQ(shown(j), 2);
        EXPECT_EQ(firstText(j), "Продажа 100%_скидка");

        // The search ignores letter case and takes % and _ as they are.
        type(find<QLineEdit>(j, "SearchEdit"), "иванову");
        click(find<QPushButton>(j, "ButtonShow"));
        EXPECT_EQ(total(j), "Строк: 1   Сумма: 10,50");
        type(find<QLineEdit>(j, "SearchEdit"), "0%_с");
        click(find<QPushButton>(j, "ButtonShow"));
        EXPECT_EQ(shown(j), 1);
        // Taken as a wildcard, a lone % would match both March sales; the single row found proves
        // it is matched literally.
        type(find<QLineEdit>(j, "SearchEdit"), "%");
        click(find<QPushButton>(j, "ButtonShow"));
        EXPECT_EQ(shown(j), 1);

        // Search and kind are cleared so that the user filter is tested alone; index 0 in either
        // box means no restriction.
        find<QLineEdit>(j, "SearchEdit")->clear();
        kind->setCurrentIndex(0);
        auto *user = find<QComboBox>(j, "UserBox");
        EXPECT_EQ(user->findText("kassa"), -1); // only the shop's users are offered
        user->setCurrentIndex(user->findText(AdminName));
        click(find<QPushButton>(j, "ButtonShow"));
        EXPECT_EQ(shown(j), own);
        user->setCurrentIndex(0);
        // Restores the full list, since the printed report is expected to hold the same 3 + own
        // rows as the screen.
        click(find<QPushButton>(j, "ButtonShow"));

        // Queued from within the journal's own handler, because the preview opens on top of the
        // journal while that is still modal.
        whenModal("ReportPreview", [&](QWidget *p) {
            const ReportDocument &doc = qobject_cast<ReportPreview *>(p)->document();
            // Stops the handler before tables[0] is read if the report has no table.
            ASSERT_EQ(doc.tables.size(), 1);
            EXPECT_EQ(doc.tables[0].rows.size(), 3 + own);
            const QString csv = QString::fromUtf8(doc.csv());
            EXPECT_TRUE(csv.contains("Возврат A1"));
            EXPECT_FALSE(csv.contains("в феврале"));
            p->close();
        });
        click(find<QPushButton>(j, "ButtonPrint"));
    });
}

// A click on a title sorts the journal by that column (the journal's own order after it);
// again, the other way round. "Показать" keeps the order the operator chose.
TEST_F(JournalScreenTest, ATitleClickSortsTheJournalByItsColumn)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    journalRow(QDate(2026, 3, 2), "kassa", Journal::Sale, 8, 10.5, "Продажа A1");
    journalRow(QDate(2026, 3, 3), "oper", Journal::Sale, 9, 4.25, "Продажа B2");
    journalRow(QDate(2026, 3, 4), "kassa", Journal::Return, 8, 70, "Возврат A1");
    withJournal([&](QWidget *j) {
        auto *grid = find<DBGrid>(j, "Grid");
        auto *kind = find<QComboBox>(j, "KindBox");
        kind->setCurrentIndex(kind->findText(Journal::Sale));
        click(find<QPushButton>(j, "ButtonShow"));
        kind->setCurrentIndex(0);
        auto texts = [&] {
            QStringList out;
            for (int r = 0; r < grid->rowCount(); ++r)
                out << grid->cellText(r, 7);
            return out;
        };
        ASSERT_EQ(texts(), (QStringList{"Продажа B2", "Продажа A1"}));
        clickTitle(grid, "Summa");
        EXPECT_EQ(texts(), (QStringList{"Продажа B2", "Продажа A1"}));
        clickTitle(grid, "Summa");
        EXPECT_EQ(texts(), (QStringList{"Продажа A1", "Продажа B2"}));
        EXPECT_EQ(grid->currentRow(), 0);
        // All kinds again, still by the amount, largest first.
        click(find<QPushButton>(j, "ButtonShow"));
        ASSERT_GE(texts().size(), 3);
        EXPECT_EQ(texts().mid(0, 3), (QStringList{"Возврат A1", "Продажа A1", "Продажа B2"}));
        // By the date: the newest day first, as it opened (today's sign-in leads).
        clickTitle(grid, "Data");
        EXPECT_EQ(grid->cellText(0, 0),
                  Settings::locale().toString(Clock::today(), QLocale::ShortFormat));
        EXPECT_EQ(texts().last(), "Продажа A1");
    });
}

// Every change made through the reference books, the users editor and the expense list is
// journalled once, with the change.
TEST_F(JournalScreenTest, ReferenceBookUserAndExpenseChangesAreJournalled)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const int before = journalRows();

    auto *guide = findScreen("TfmGuide")->findChild<Table *>("Table");
    ASSERT_TRUE(guide);
    guide->setTableName("bonus.db");
    guide->open();
    guide->append();
    guide->fieldByName("Kbonus")->setAsInteger(5);
    guide->fieldByName("Nbonus")->setAsString("5%");
    guide->post();
    guide->remove();
    guide->close();

    auto *expenses = findScreen("Tfmrasxk")->findChild<Table *>("Table1");
    ASSERT_TRUE(expenses);
    expenses->open();
    expenses->append();
    expenses->fieldByName("Data")->setAsDate(Clock::today());
    expenses->fieldByName("Summa")->setAsFloat(150);
    expenses->fieldByName("Comment")->setAsString("Бумага");
    expenses->post();
    expenses->close();

    whenModal("TUsersForm", [&](QWidget *u) {
        Table *users = Screens::find<TFormLogin>("TFormLogin")->tableUsers();
        users->append();
        users->fieldByName("UserName")->setAsString("oper");
        users->fieldByName("UserType")->setAsString("U");
        users->fieldByName("Passw")->setAsString(Password::hash("oper-pass-1"));
        users->post();
        click(find<QPushButton>(u, "bbOk"));
    });
    click(find<QAction>(top(), "N11"));
    expectAllShown();

    EXPECT_EQ(journalKinds().mid(before),
              (QStringList{Journal::ReferenceBook, Journal::ReferenceBook, Journal::Expense,
                           Journal::UserChange}));
    QSqlQuery q = Database::exec("SELECT Text, Summa FROM journal ORDER BY \"rowid\"");
    QStringList texts;
    double amounts = 0;
    while (q.next()) {
        texts << q.value(0).toString();
        amounts += q.value(1).toDouble();
    }
    EXPECT_TRUE(texts.contains("bonus.db: строка добавлена (5; 5%; )"))
        << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains("Пользователь oper (U): добавлен"));
    EXPECT_DOUBLE_EQ(amounts, 150);
    EXPECT_TRUE(Journal::verify().isEmpty());
}

// Clients and goods cards changed through the screens' tables, and the gift list filled and
// edited, are journalled once each, with the change; a change that fails leaves no row.
TEST_F(JournalScreenTest, ClientGoodsCardAndGiftListChangesAreJournalled)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const int before = journalRows();
    // Finds a table inside a screen by name and opens it without showing the screen.
    const auto tableOf = [&](const char *screen, const char *table) {
        auto *t = findScreen(screen)->findChild<Table *>(table);
        EXPECT_TRUE(t) << screen << " " << table;
        t->open();
        return t;
    };

    Table *card = tableOf("TfmNKlient", "Table1");
    card->append();
    card->fieldByName("Kodkl")->setAsInteger(12);
    card->fieldByName("Klname")->setAsString("Иванов");
    card->fieldByName("kltype")->setAsString("S");
    card->post();
    Table *clients = tableOf("TfmKlient", "TKlient");
    // The client was added through another screen's table, so this one is read again before
    // looking for number 12.
    clients->refresh();
    ASSERT_TRUE(clients->locate("Kodkl", 12));
    clients->edit();
    clients->fieldByName("Klname")->setAsString("Иванова");
    clients->post();
    clients->edit();
    clients->fieldByName("Kolfilm")->setAsInteger(-1); // refused before it is written
    EXPECT_THROW(clients->post(), Error);
    // Drops the refused edit, so the removal acts on the row as last posted, with the name
    // Иванова.
    clients->cancel();
    clients->remove();

    Table *newCard = tableOf("Tfmnprix", "Table1");
    newCard->append();
    newCard->fieldByName("Kart")->setAsString("D4");
    newCard->fieldByName("Art")->setAsString("Рамка");
    newCard->post();
    Table *stock = tableOf("TfmSklad", "TSklad");
    stock->refresh();
    ASSERT_TRUE(stock->locate("Kart", "D4"));
    stock->edit();
    stock->fieldByName("Cena_pro")->setAsFloat(12);
    stock->post();

    // Filling the list writes one row giving the number of positions, here 1, rather than a row
    // per gift. The gift table is opened afterwards and stands on that single gift, so it can be
    // edited without a search.
    FillGiftList(7, {{"D4", "Рамка", 0, 1}});
    Table *gifts = tableOf("TfmPres", "TPodarok");
    gifts->edit();
    gifts->fieldByName("Kolpod")->setAsInteger(2);
    gifts->post();
    for (Table *t : {card, clients, newCard, stock, gifts})
        t->close();

    QSqlQuery q = Database::exec("SELECT Kind, Text FROM journal ORDER BY \"rowid\"");
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + " | " + q.value(1).toString();
    // Seven rows in the order of the changes: three for the client, two for the goods card, two
    // for the gifts. An edit is described with the new values, and nothing stands between the
    // client's edit and removal, where the post was refused.
    EXPECT_EQ(
        rows.mid(before),
        (QStringList{"Клиент | Клиент 12 Иванов: добавлен", "Клиент | Клиент 12 Иванова: изменён",
                     "Клиент | Клиент 12 Иванова: удалён", "Товар | Товар D4 Рамка: добавлен",
                     "Товар | Товар D4 Рамка: изменён",
                     "Подарок | Подарки к заказу предложены: позиций 1",
                     "Подарок | Подарок D4 Рамка 2: изменён"}));
    EXPECT_TRUE(Journal::verify().isEmpty());
}
