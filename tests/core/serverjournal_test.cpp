// The operation journal on a PostgreSQL server (skipped without one, see
// support/serverdatabase.h): the chain, its head and day totals kept by the server's trigger,
// and the journal screen's filter with its text search.

#include "core/clock.h"
#include "core/store/database.h"
#include "core/journal/journal.h"
#include "core/journal/journalfilter.h"

#include "support/serverdatabase.h"

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

class ServerJournalTest : public test::ServerDatabase
{
protected:
    void TearDown() override
    {
        Clock::set({});
        test::ServerDatabase::TearDown();
    }
    static void row(const QDate &day, const QString &user, const QString &kind, double amount,
                    const QString &text)
    {
        Clock::set(QDateTime(day, QTime(12, 0)));
        Transaction t;
        Journal::appendAs(1, user, 1, kind, 5, amount, text);
        t.commit();
    }
};

TEST_F(ServerJournalTest, ChainTotalsAndSearchHoldOnTheServer)
{
    Database::create(m_url, "admin", "secret");
    row(QDate(2026, 2, 27), "kassa", Journal::Sale, 100, "Продажа в феврале");
    row(QDate(2026, 3, 2), "kassa", Journal::Sale, 10.5, "Продажа A1 Иванову");
    row(QDate(2026, 3, 2), "kassa", Journal::Sale, 2, "Продажа A2 ИВАНОВУ");
    row(QDate(2026, 3, 3), "oper", Journal::Sale, 4.25, "Продажа 100%_скидка");
    row(QDate(2026, 3, 4), "kassa", Journal::Return, 10.5, "Возврат A1");
    EXPECT_TRUE(Journal::verify().isEmpty()) << Journal::verify().join('\n').toStdString();
    EXPECT_EQ(Database::scalar("SELECT Lastrow FROM journalhead").toInt(), 5);

    // The totals of a filter (from the day totals without a search) and its rows agree.
    const struct
    {
        const char *user, *kind, *search;
        qint64 rows;
        double amount;
    } cases[] = {
        {"", "", "", 4, 27.25},        {"kassa", "", "", 3, 23},
        {"", "Продажа", "", 3, 16.75}, {"kassa", "Продажа", "", 2, 12.5},
        {"", "", "иванову", 2, 12.5}, // any letter case
        {"", "", "0%_с", 1, 4.25},    // % and _ as they are
        {"", "", "%", 1, 4.25},        {"", "", "нет такого", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.kind + "/" + c.search);
        JournalFilter f;
        f.from = QDate(2026, 3, 1);
        f.to = QDate(2026, 3, 31);
        f.user = QString::fromUtf8(c.user);
        f.kind = QString::fromUtf8(c.kind);
        f.search = QString::fromUtf8(c.search);
        const JournalFilter::Totals t = f.totals();
        EXPECT_EQ(t.rows, c.rows);
        EXPECT_DOUBLE_EQ(t.amount, c.amount);
        EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM journal WHERE " + f.where(), f.values())
                      .toLongLong(),
                  c.rows);
    }

    // The newest row removed by someone with the server's own tools: the head still names it.
    Database::close();
    admin("DELETE FROM journal WHERE rowid = 5");
    Database::open(m_url);
    EXPECT_TRUE(Journal::verify().join('\n').contains("последняя строка 5 удалена"))
        << Journal::verify().join('\n').toStdString();
}

} // namespace
