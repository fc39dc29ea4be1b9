// The store on a PostgreSQL server (see support/serverdatabase.h: skipped without a server).

#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/password.h"
#include "core/store/schema.h"
#include "core/store/serveraddress.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "support/serverdatabase.h"

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

class ServerStoreTest : public test::ServerDatabase
{
};

TEST_F(ServerStoreTest, InitMakesTheSchemaAndStartingRowsThenOpens)
{
    Database::create(m_url, "admin", "secret");
    EXPECT_TRUE(Database::dialect().isServer());
    EXPECT_EQ(Database::schemaVersion(), Schema::Version);
    EXPECT_EQ(tables().size(), Schema::tables().size() + 2); // the version mark, the changes
    EXPECT_EQ(Database::scalar("SELECT AUTO FROM genauto").toInt(), 0);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM genguide").toInt(), 2);
    EXPECT_EQ(Database::scalar("SELECT Foto + Film FROM counter").toInt(), 0);
    QSqlQuery u = Database::exec("SELECT UserName, Passw, UserType, Dopusk FROM users");
    ASSERT_TRUE(u.next());
    EXPECT_EQ(u.value(0).toString(), "admin");
    EXPECT_TRUE(Password::verify(u.value(1).toString(), "secret"));
    EXPECT_EQ(u.value(2).toString(), "A");
    EXPECT_EQ(u.value(3).typeId(), QMetaType::Bool); // the server's own boolean
    EXPECT_TRUE(u.value(3).toBool());

    // Values bound as the program binds them: logical, dates, folded copies by the server.
    Database::exec("INSERT INTO klient (Kodkl, Klname, Dataobsl, Vip) VALUES (?, ?, ?, ?)",
                   {7, "ИВАНОВ Пётр", QDate(2026, 3, 15), true});
    QSqlQuery k = Database::exec("SELECT Klname_fold, Dataobsl, Vip, rowid FROM klient");
    ASSERT_TRUE(k.next());
    EXPECT_EQ(k.value(0).toString(), "иванов пётр");
    EXPECT_EQ(k.value(1).toDate(), QDate(2026, 3, 15));
    EXPECT_TRUE(k.value(2).toBool());
    EXPECT_GT(k.value(3).toLongLong(), 0);
    Database::exec("UPDATE klient SET Klname = ? WHERE Kodkl = 7", {"Сидоров"});
    EXPECT_EQ(Database::scalar("SELECT Klname_fold FROM klient").toString(), "сидоров");

    Database::close();
    Database::open(m_url);
    EXPECT_EQ(Database::path(), ServerAddress::parse(m_url).toString());
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient").toInt(), 1);

    // A second init finds the shop there and changes nothing.
    Database::close();
    EXPECT_TRUE(errorOf([&] { Database::create(m_url, "other", "x"); }).contains("уже есть"));
    EXPECT_EQ(admin("SELECT COUNT(*) FROM users").next(), true);
    QSqlQuery n = admin("SELECT UserName FROM users");
    ASSERT_TRUE(n.next());
    EXPECT_EQ(n.value(0).toString(), "admin");
    EXPECT_FALSE(n.next());
}

// Another program's database, a newer version's and an empty one are refused, and left as
// they were.
TEST_F(ServerStoreTest, RefusesWhatIsNotItsOwnUntouched)
{
    EXPECT_TRUE(errorOf([&] { Database::open(m_url); }).contains("пуста"));
    EXPECT_TRUE(tables().isEmpty());
    // A fill (the demo shop) that fails half-way takes the whole new store with it.
    EXPECT_EQ(errorOf([&] {
                  Database::create(m_url, "admin", "secret", [] {
                      Database::exec("INSERT INTO klient (Kodkl) VALUES (1)");
                      throw Error("прервано");
                  });
              }),
              "прервано");
    EXPECT_TRUE(tables().isEmpty());

    admin("CREATE TABLE orders (id integer)");
    admin("INSERT INTO orders VALUES (1)");
    const QString other = errorOf([&] { Database::create(m_url, "admin", "secret"); });
    EXPECT_TRUE(other.contains("другой программы")) << other.toStdString();
    EXPECT_TRUE(errorOf([&] { Database::open(m_url); }).contains("не является"));
    EXPECT_EQ(tables(), QStringList{"orders"});
    EXPECT_FALSE(Database::isOpen());

    admin("DROP TABLE orders");
    Database::create(m_url, "admin", "secret");
    Database::close();
    admin("UPDATE kadrix_schema SET version = 99");
    const QString newer = errorOf([&] { Database::open(m_url); });
    EXPECT_TRUE(newer.contains("более новой")) << newer.toStdString();
    EXPECT_TRUE(
        errorOf([&] { Database::create(m_url, "admin", "secret"); }).contains("более новой"));
    QSqlQuery v = admin("SELECT version FROM kadrix_schema");
    ASSERT_TRUE(v.next());
    EXPECT_EQ(v.value(0).toInt(), 99);
}

// A shop made before the working tables' rows had a session is brought up to date when a
// workstation opens it; its rows stay, belonging to no session.
TEST_F(ServerStoreTest, AVersionFiveShopGetsTheSessionColumn)
{
    Database::create(m_url, "admin", "secret");
    Database::exec("INSERT INTO insklad (Ko, Kart, Kol) VALUES (1, 'A1', 2)");
    Database::close();
    for (const char *table : {"insklad", "podarok", "input"})
        admin(QString("ALTER TABLE %1 DROP COLUMN sessionid").arg(table));
    admin("UPDATE kadrix_schema SET version = 5");
    Database::open(m_url);
    EXPECT_EQ(Database::schemaVersion(), Schema::Version);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM insklad WHERE Sessionid IS NULL").toInt(), 1);
    Database::exec("INSERT INTO podarok (Kart, Sessionid) VALUES ('B2', 7)");
    Database::exec("INSERT INTO input (Kod, Sessionid) VALUES ('C3', 7)");
    Database::close();
    // An older version still is refused.
    admin("UPDATE kadrix_schema SET version = 4");
    EXPECT_TRUE(errorOf([&] { Database::open(m_url); }).contains("версию схемы 4"));
}

// A shop of the version before gets the indexes the sums of a period are read from, and the
// planner's figures, when a workstation opens it.
TEST_F(ServerStoreTest, AVersionSevenShopGetsTheIndexesOfTheSums)
{
    Database::create(m_url, "admin", "secret");
    Database::close();
    const QStringList indexes = {"hisfoto_day_sums", "hisfoto_paid_sums", "prosklad_day_sums",
                                 "prosklad_paid_sums"};
    for (const QString &index : indexes)
        admin(QString("DROP INDEX %1").arg(index));
    admin("UPDATE kadrix_schema SET version = 7");
    Database::open(m_url);
    EXPECT_EQ(Database::schemaVersion(), Schema::Version);
    for (const QString &index : indexes)
        EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM pg_indexes WHERE indexname = ?", {index})
                      .toInt(),
                  1)
            << index.toStdString();
    EXPECT_FALSE(
        Database::scalar("SELECT last_analyze FROM pg_stat_user_tables WHERE relname = 'hisfoto'")
            .isNull());
}

// All or nothing on the server too: a transaction not committed leaves nothing, an inner one
// undoes only its part.
TEST_F(ServerStoreTest, TransactionsAndSavepoints)
{
    Database::create(m_url, "admin", "secret");
    {
        Transaction tx;
        Database::exec("UPDATE genauto SET AUTO = AUTO + 1");
    }
    EXPECT_EQ(Database::scalar("SELECT AUTO FROM genauto").toInt(), 0);
    {
        Transaction tx;
        Database::exec("UPDATE genauto SET AUTO = AUTO + 1");
        try {
            Transaction inner;
            Database::exec("UPDATE genauto SET AUTO = AUTO + 10");
            Database::exec("INSERT INTO no_such_table VALUES (1)");
            inner.commit();
        } catch (const Error &) {
        }
        tx.commit();
    }
    EXPECT_EQ(Database::scalar("SELECT AUTO FROM genauto").toInt(), 1);
    // The operation number: one UPDATE ... RETURNING, the same text as on SQLite.
    {
        Transaction tx;
        EXPECT_EQ(Database::scalar("UPDATE genauto SET AUTO = AUTO + 1 RETURNING AUTO").toInt(), 2);
        tx.commit();
    }
}

// The change counts of connections that have ended are gathered under one row when the program
// opens the store: the rows stay few, and no table's total moves (so no workstation misses a
// change, nor re-reads for none).
TEST_F(ServerStoreTest, ChangeCountsOfEndedConnectionsAreGatheredKeepingEveryTotal)
{
    Database::create(m_url, "admin", "secret");
    Database::exec("INSERT INTO klient (Kodkl, Klname) VALUES (1, 'a')");
    // Two connections long gone (no server process has such a number).
    admin("INSERT INTO kadrix_changes (tablename, pid, changes) VALUES ('klient', 2147483000, "
          "5), ('klient', 2147483001, 2), ('sklad', 2147483001, 3)");
    const QString totals = "SELECT tablename || '=' || SUM(changes) FROM kadrix_changes GROUP BY "
                           "tablename ORDER BY tablename";
    auto read = [&] {
        QStringList out;
        for (QSqlQuery q = admin(totals); q.next();)
            out << q.value(0).toString();
        return out;
    };
    const QStringList before = read();
    Database::close();
    Database::open(m_url);
    EXPECT_EQ(read(), before);
    EXPECT_EQ(
        Database::scalar("SELECT COUNT(*) FROM kadrix_changes WHERE pid > 2147482000").toInt(), 0);
}

} // namespace
