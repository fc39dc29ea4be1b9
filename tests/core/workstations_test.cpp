// Several workstations on one shop: a row another one holds, a server connection that breaks,
// and what another one commits showing in an open list without an action.

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "otherconnection.h"
#include "support/tempdatabase.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QTest>

#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace kadrix;

namespace {

class WorkstationsTest : public test::TempDatabase
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp();
        if (IsSkipped())
            return;
        Database::exec("INSERT INTO klient (Kodkl, Klname, kltype, Kolfilm, Predopl) VALUES "
                       "(1, 'Иванов', 'S', 0, 0), (2, 'Петров', 'S', 0, 0)");
    }
    static int kolfilm(int kodkl)
    {
        return Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl = ?", {kodkl}).toInt();
    }
    // Ends the program's own server session from another connection, as a server restart or
    // an administrator would.
    void endOwnSession()
    {
        const qint64 pid = Database::scalar("SELECT pg_backend_pid()").toLongLong();
        test::OtherConnection admin(path());
        ASSERT_TRUE(admin.ok("SELECT pg_terminate_backend(?, 5000)", {pid}));
    }
    static bool inPlainWords(const QString &message)
    {
        return !message.contains(QRegularExpression("[A-Za-z]"));
    }
};

// A sale's client row, the journal's head that every operation moves: held by another
// workstation's open transaction, a write waits the busy timeout and is then refused in plain
// words, nothing of its operation stored; once let go, the same operation goes through.
TEST_F(WorkstationsTest, AHeldRowIsRefusedWithinTheBusyTimeoutAndNothingIsStored)
{
    struct Case
    {
        const char *held;
        std::function<void()> operation;
    };
    const Case cases[] = {
        {"UPDATE klient SET Kolfilm = Kolfilm WHERE Kodkl = 1",
         [] {
             Transaction tx;
             Database::exec("UPDATE klient SET Kolfilm = Kolfilm + 1 WHERE Kodkl = 2");
             Database::exec("UPDATE klient SET Kolfilm = Kolfilm + 1 WHERE Kodkl = 1");
             tx.commit();
         }},
        {"UPDATE journalhead SET Lastrow = Lastrow",
         [] {
             Transaction tx;
             Database::exec("UPDATE klient SET Kolfilm = Kolfilm + 1 WHERE Kodkl = 2");
             Journal::append(Journal::Client, {}, 0, "клиент 2");
             tx.commit();
         }},
    };
    Database::setBusyTimeout(300);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.held);
        const int before = kolfilm(2);
        {
            test::OtherConnection other(path());
            ASSERT_TRUE(other.ok(Database::dialect().beginTransaction()));
            ASSERT_TRUE(other.ok(c.held));
            QElapsedTimer waited;
            waited.start();
            try {
                c.operation();
                ADD_FAILURE() << "the held row was written";
            } catch (const Error &e) {
                EXPECT_TRUE(e.message().contains("занята")) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains("ничего не записано"))
                    << e.message().toStdString();
                EXPECT_TRUE(inPlainWords(e.message())) << e.message().toStdString();
            }
            EXPECT_GE(waited.elapsed(), 250);
            EXPECT_LT(waited.elapsed(), 3000);
            EXPECT_FALSE(Transaction::active());
            EXPECT_EQ(kolfilm(2), before);
            ASSERT_TRUE(other.ok("COMMIT"));
        }
        c.operation();
        EXPECT_EQ(kolfilm(2), before + 1);
    }
}

// A client's row typed on this workstation while another one is writing the same row: the
// edit waits for the other's commit and is then refused as changed, so the other's deposit
// stays (on a server a plain read of the row let both writes through, the second over the
// first).
TEST_F(WorkstationsTest, AnEditPostedWhileAnotherWorkstationWritesTheRowIsRefused)
{
    Database::exec("UPDATE klient SET Predopl = 50 WHERE Kodkl = 1");
    Table klient("klient.DB");
    klient.open();
    ASSERT_TRUE(klient.locate("Kodkl", 1));
    klient.edit();
    klient.fieldByName("Predopl")->setAsFloat(60);

    const QString url = path();
    const QString begin = Database::dialect().beginTransaction();
    std::atomic<bool> holding{false};
    std::thread other([&] {
        test::OtherConnection ws2(url);
        EXPECT_TRUE(ws2.ok(begin));
        EXPECT_TRUE(ws2.ok("UPDATE klient SET Predopl = Predopl + 100 WHERE Kodkl = 1"));
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(ws2.ok("COMMIT"));
    });
    while (!holding)
        std::this_thread::yield();
    EXPECT_THROW(klient.post(), RowChanged);
    other.join();
    EXPECT_DOUBLE_EQ(Database::scalar("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(),
                     150);
}

// The server's own bounds, set short: a statement of an operation that waits on longer than
// the operation's time is given up (the row's busy timeout is longer here), and a workstation
// that stops in the middle of an operation has its session ended, so another one can write
// the rows it held; its operation is not stored and says so.
TEST_F(WorkstationsTest, TheServerEndsAStuckStatementAndAPausedOperation)
{
    if (!test::onServer())
        GTEST_SKIP() << "the server's timeouts";
    Database::setServerTimeouts(300, Database::DefaultIdleInTransactionTimeout);
    {
        test::OtherConnection other(path());
        ASSERT_TRUE(other.ok("BEGIN"));
        ASSERT_TRUE(other.ok("UPDATE klient SET Kolfilm = Kolfilm WHERE Kodkl = 1"));
        QElapsedTimer waited;
        waited.start();
        try {
            Transaction tx;
            Database::exec("UPDATE klient SET Kolfilm = Kolfilm + 1 WHERE Kodkl = 2");
            Database::exec("UPDATE klient SET Kolfilm = Kolfilm + 1 WHERE Kodkl = 1");
            tx.commit();
            ADD_FAILURE() << "the held row was written";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains("ничего не записано")) << e.message().toStdString();
            EXPECT_TRUE(inPlainWords(e.message())) << e.message().toStdString();
        }
        EXPECT_GE(waited.elapsed(), 250);
        EXPECT_LT(waited.elapsed(), Database::DefaultBusyTimeout - 1000);
        EXPECT_EQ(kolfilm(2), 0);
        ASSERT_TRUE(other.ok("COMMIT"));
    }

    Database::setServerTimeouts(Database::DefaultOperationTimeout, 300);
    try {
        Transaction tx;
        Database::exec("UPDATE klient SET Kolfilm = 7 WHERE Kodkl = 1");
        QTest::qWait(800); // the operator's workstation stops here
        {
            test::OtherConnection other(path());
            ASSERT_TRUE(other.ok("SET lock_timeout TO 1000"));
            EXPECT_TRUE(other.ok("UPDATE klient SET Kolfilm = 3 WHERE Kodkl = 1"));
        }
        Database::exec("UPDATE klient SET Kolfilm = 7 WHERE Kodkl = 2");
        tx.commit();
        ADD_FAILURE() << "an ended session went on writing";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("операция не записана")) << e.message().toStdString();
        EXPECT_TRUE(inPlainWords(e.message())) << e.message().toStdString();
    }
    EXPECT_FALSE(Transaction::active());
    EXPECT_EQ(kolfilm(1), 3);
    EXPECT_EQ(kolfilm(2), 0);
    // Opened again, the session keeps the bounds it was given.
    EXPECT_EQ(Database::scalar("SHOW idle_in_transaction_session_timeout").toString(), "300ms");
}

// The keepalives of the program's server connection at both ends, as "idle/interval/count"
// seconds: the server's side as the server reports it, the program's as its socket has them
// ("off" without).
std::pair<std::string, std::string> keepalives()
{
    const auto show = [](const char *name) {
        return Database::scalar(QString("SHOW %1").arg(name)).toString().toStdString();
    };
    const std::string server = show("tcp_keepalives_idle") + '/' + show("tcp_keepalives_interval") +
                               '/' + show("tcp_keepalives_count");
    // The driver's handle is libpq's connection, whose socket libpq tells.
    static void *const libpq = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
    const auto socketOf =
        libpq ? reinterpret_cast<int (*)(const void *)>(dlsym(libpq, "PQsocket")) : nullptr;
    const QVariant handle = Database::connection().driver()->handle();
    const int fd = socketOf ? socketOf(*static_cast<void *const *>(handle.constData())) : -1;
    const auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        return getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
    };
    const std::string client = option(SOL_SOCKET, SO_KEEPALIVE) != 1
                                   ? "off"
                                   : std::to_string(option(IPPROTO_TCP, TCP_KEEPIDLE)) + '/' +
                                         std::to_string(option(IPPROTO_TCP, TCP_KEEPINTVL)) + '/' +
                                         std::to_string(option(IPPROTO_TCP, TCP_KEEPCNT));
    return {server, client};
}

// A workstation whose network or computer is gone is found by TCP keepalives at both ends
// within seconds (and its rows let go), also on a connection opened again.
TEST_F(WorkstationsTest, TheServerConnectionKeepsAliveAtBothEnds)
{
    if (!test::onServer())
        GTEST_SKIP() << "a server's connection";
    const std::pair<std::string, std::string> expected{"5/2/3", "5/2/3"};
    EXPECT_EQ(keepalives(), expected);
    endOwnSession();
    QTest::qWait(50);
    EXPECT_EQ(keepalives(), expected) << "opened again";
}

// The server restarted or ended the session: the next read connects again and the open list
// reads its rows again, with what was committed meanwhile. An operation cut off, before or at
// its commit, says in plain words that it was not stored, and stored nothing.
TEST_F(WorkstationsTest, AnEndedServerSessionIsOpenedAgainAndACutOperationSaysItWasNotStored)
{
    if (!test::onServer())
        GTEST_SKIP() << "a server's connection";
    Table klient("klient.DB");
    klient.open();
    ASSERT_EQ(klient.recordCount(), 2);

    endOwnSession();
    {
        test::OtherConnection other(path());
        ASSERT_TRUE(
            other.ok("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (3, 'Сидоров', 'S')"));
    }
    QTest::qWait(300); // the program waits for the operator meanwhile: the driver sees the end
    klient.refresh();
    EXPECT_EQ(klient.recordCount(), 3);
    EXPECT_TRUE(klient.locate("Kodkl", 3));

    const std::function<void(Transaction &)> cuts[] = {
        [&](Transaction &) {
            endOwnSession();
            Database::exec("UPDATE klient SET Kolfilm = 5 WHERE Kodkl = 2");
        },
        [&](Transaction &tx) {
            endOwnSession();
            tx.commit();
        },
    };
    for (const auto &cut : cuts) {
        try {
            Transaction tx;
            Database::exec("UPDATE klient SET Kolfilm = 7 WHERE Kodkl = 1");
            cut(tx);
            ADD_FAILURE() << "a cut operation said nothing";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains("операция не записана")) << e.message().toStdString();
            EXPECT_TRUE(inPlainWords(e.message())) << e.message().toStdString();
        }
        EXPECT_FALSE(Transaction::active());
        EXPECT_EQ(kolfilm(1), 0);
        EXPECT_EQ(kolfilm(2), 0);
    }
    Transaction tx;
    Database::exec("UPDATE klient SET Kolfilm = 7 WHERE Kodkl = 1");
    tx.commit();
    EXPECT_EQ(kolfilm(1), 7);
}

// Another workstation's commit shows in an open table within a second, without any action
// here: the current row's values and the count the list shows.
TEST_F(WorkstationsTest, AnotherWorkstationsCommitShowsInAnOpenTableWithoutAnAction)
{
    Table klient("klient.DB");
    klient.open();
    ASSERT_TRUE(klient.locate("Kodkl", 1));
    int told = 0;
    QObject::connect(&klient, &Dataset::rowsChanged, [&] { ++told; });
    {
        test::OtherConnection other(path());
        ASSERT_TRUE(other.ok("UPDATE klient SET Klname = 'Иванова' WHERE Kodkl = 1"));
    }
    QElapsedTimer shown;
    shown.start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return klient.fieldByName("Klname")->asString() == "Иванова"; }, 3000));
    EXPECT_LT(shown.elapsed(), 1500);
    EXPECT_GE(told, 1);

    // Nothing changed by others: the table is left as it is.
    const int before = told;
    QTest::qWait(700);
    EXPECT_EQ(told, before);

    // Not while the operator edits the row: the edit keeps its values.
    klient.edit();
    klient.fieldByName("Kolfilm")->setAsInteger(4);
    {
        test::OtherConnection other(path());
        ASSERT_TRUE(
            other.ok("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (3, 'Сидоров', 'S')"));
    }
    QTest::qWait(700);
    EXPECT_TRUE(klient.isEditing());
    EXPECT_EQ(klient.fieldByName("Kolfilm")->asInteger(), 4);
    klient.post();
    EXPECT_EQ(kolfilm(1), 4);
}

} // namespace
