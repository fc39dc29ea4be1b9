#include "core/demodata.h"

#include "core/amountinwords.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/money.h"
#include "core/store/schema.h"
#include "support/tempdatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

using namespace kadrix;

namespace {

qlonglong count(const QString &sql)
{
    return Database::scalar(sql).toLongLong();
}

// Every row of the tables the year's trade writes, as text, in stored order.
QStringList dump()
{
    QStringList rows;
    for (const char *table : {"klient", "hisfoto", "prosklad", "sklad", "hissklad", "nakladna",
                              "naklvozv", "freeware", "brak", "rasxkass", "genauto", "counter"}) {
        QSqlQuery q = Database::exec(QString("SELECT * FROM %1 ORDER BY rowid").arg(table));
        while (q.next()) {
            QStringList values{table};
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << values.join('|');
        }
    }
    return rows;
}

// The default shop, the one `kadrix demo` makes without sizes.
class DemoShopTest : public test::TempDatabase
{
protected:
    void SetUp() override
    {
        test::TempDatabase::SetUp();
        fillDemo(DemoSizes{});
    }
};

TEST_F(DemoShopTest, OperationNumbersAreIssuedInTimeOrder)
{
    // Orders and sales carry their moment; a waybill only its date.
    QSqlQuery q = Database::exec("SELECT Ko, Data, Time FROM hisfoto UNION ALL "
                                 "SELECT Ko, Data, Time FROM prosklad UNION ALL "
                                 "SELECT Ko, Data, NULL FROM nakladna ORDER BY 1");
    int expected = 0;
    QString lastDate, lastTime;
    while (q.next()) {
        ++expected;
        ASSERT_EQ(q.value(0).toInt(), expected) << "operation numbers are used once, no gaps";
        const QString date = q.value(1).toString(), time = q.value(2).toString();
        ASSERT_GE(date, lastDate) << "Ko " << expected;
        if (date == lastDate && !time.isEmpty() && !lastTime.isEmpty()) {
            ASSERT_GE(time, lastTime) << "Ko " << expected;
        }
        if (date != lastDate || !time.isEmpty())
            lastTime = time;
        lastDate = date;
    }
    EXPECT_GT(expected, 0);
    EXPECT_EQ(count("SELECT AUTO FROM genauto"), expected);

    const QString first = Clock::today().addDays(-365).toString(Qt::ISODate);
    const QString last = Clock::today().addDays(-1).toString(Qt::ISODate);
    for (const char *sql : {"SELECT MIN(Data), MAX(Data) FROM hissklad",
                            "SELECT MIN(Data), MAX(Dataopl) FROM hisfoto",
                            "SELECT MIN(Data), MAX(Databack) FROM prosklad",
                            "SELECT MIN(Dataobsl), "
                            "MAX(Dataobsl) FROM klient",
                            "SELECT MIN(Data), MAX(Data) FROM rasxkass",
                            "SELECT MIN(Lastdate), MAX(Lastdate) "
                            "FROM users"}) {
        QSqlQuery range = Database::exec(sql);
        ASSERT_TRUE(range.next());
        EXPECT_GE(range.value(0).toString(), first) << sql;
        EXPECT_LE(range.value(1).toString(), last) << sql;
    }
}

TEST_F(DemoShopTest, StockIsWhatItsMovementsBrought)
{
    EXPECT_EQ(count("SELECT COUNT(*) FROM sklad s WHERE s.Kol <> COALESCE((SELECT "
                    "SUM(CASE WHEN h.Koper IN (1, 5) THEN h.Kol ELSE -h.Kol END) "
                    "FROM hissklad h WHERE h.Kart = s.Kart), 0)"),
              0);
    // Every price the movements used is the card's selling price, so the value follows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sklad WHERE ABS(Summa - Kol * Cena_pro) > 0.005"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM hissklad WHERE Kart NOT IN (SELECT Kart FROM sklad) "
                    "OR Userid NOT IN (SELECT UserId FROM users) "
                    "OR Kfil NOT IN (SELECT Kfil FROM filials) OR Kol <= 0"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE Kodfil NOT IN (SELECT Kfil FROM filials)"),
              0);
    // The passport paper card is the one genguide names.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sklad WHERE Kart = "
                    "(SELECT Znach FROM genguide ORDER BY rowid LIMIT 1)"),
              1);
}

// A demo shop stores money as the program does: every amount in whole kopecks.
TEST_F(DemoShopTest, EveryAmountIsWholeKopecks)
{
    int amounts = 0;
    for (const TableDef &table : Schema::tables())
        for (const FieldDef &field : table.fields) {
            if (field.type != FieldType::Number || !IsMoneyField(table.name, field.name))
                continue;
            const QString column = Database::dialect().name(field.name);
            amounts += count(
                QString("SELECT COUNT(*) FROM %1 WHERE %2 IS NOT NULL").arg(table.name, column));
            EXPECT_EQ(count(QString("SELECT COUNT(*) FROM %1 WHERE %2 <> %3")
                                .arg(table.name, column, MoneySql(column))),
                      0)
                << table.name.toStdString() << "." << field.name.toStdString();
        }
    EXPECT_GT(amounts, 1000);
}

TEST_F(DemoShopTest, EveryMovementBelongsToItsOperation)
{
    // A sale has exactly its "Продажа" row; a return its "Возврат товара" row and waybill.
    EXPECT_EQ(count("SELECT COUNT(*) FROM prosklad p WHERE (SELECT COUNT(*) FROM hissklad h "
                    "WHERE h.Ko = p.Ko AND h.Koper = 3 AND h.Kart = p.Kart AND h.Kol = p.Kol "
                    "AND h.Data = p.Data AND h.Cena = p.Cena) <> 1"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM hissklad WHERE Koper = 3"),
              count("SELECT COUNT(*) FROM prosklad"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM hissklad h WHERE h.Koper = 5 AND NOT EXISTS "
                    "(SELECT 1 FROM prosklad p WHERE p.Ko = h.Ko AND p.Back = TRUE AND "
                    "p.Databack = h.Data AND p.Kart = h.Kart AND p.Kol = h.Kol)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM prosklad WHERE Back = TRUE"),
              count("SELECT COUNT(*) FROM hissklad WHERE Koper = 5"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM hissklad h WHERE h.Koper IN (1, 2) AND NOT EXISTS "
                    "(SELECT 1 FROM nakladna n WHERE n.Ko = h.Ko AND n.Data = h.Data AND "
                    "n.Tip = CASE h.Koper WHEN 1 THEN 'P' ELSE 'R' END)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM hissklad h WHERE h.Koper = 4 AND NOT EXISTS "
                    "(SELECT 1 FROM hisfoto f WHERE f.Ko = h.Ko AND f.Data <= h.Data)"),
              0);

    // Waybill totals in words, and return waybills numbered one above the last.
    QSqlQuery q = Database::exec("SELECT n.Sumstr, SUM(h.Kol * h.Cena) FROM nakladna n "
                                 "JOIN hissklad h ON h.Ko = n.Ko GROUP BY n.Ko, n.Sumstr");
    while (q.next())
        ASSERT_EQ(q.value(0).toString(), AmountInWords(q.value(1).toDouble()));
    q = Database::exec("SELECT v.Nnak, v.Sumstr, p.Summa, v.Data, p.Databack, v.Tip, v.Prim "
                       "FROM naklvozv v JOIN prosklad p ON p.Ko = v.Ko ORDER BY v.rowid");
    int nnak = 0;
    while (q.next()) {
        EXPECT_EQ(q.value(0).toInt(), ++nnak);
        EXPECT_EQ(q.value(1).toString(), AmountInWords(q.value(2).toDouble()));
        EXPECT_EQ(q.value(3).toString(), q.value(4).toString());
        EXPECT_EQ(q.value(5).toString(), "R");
        EXPECT_EQ(q.value(6).toString(), "Возврат товара");
    }
    EXPECT_EQ(nnak, count("SELECT COUNT(*) FROM prosklad WHERE Back = TRUE"));
}

TEST_F(DemoShopTest, FlagsAndDatesAgree)
{
    struct Case
    {
        const char *what;
        const char *sql;
    };
    const Case broken[] = {
        {"unpaid order with a payment moment",
         "SELECT COUNT(*) FROM hisfoto WHERE Oplata = FALSE AND (Dataopl IS NOT NULL OR "
         "Timeopl IS NOT NULL)"},
        {"paid order without a payment moment, or paid before it was taken",
         "SELECT COUNT(*) FROM hisfoto WHERE Oplata = TRUE AND (Dataopl IS NULL OR "
         "Timeopl IS NULL OR Dataopl < Data OR (Dataopl = Data AND Timeopl < Time))"},
        {"prints not adding up",
         "SELECT COUNT(*) FROM hisfoto WHERE Kolkadr <> F9x13 + F10x15 + F13x18 + F15x22 + Pasp"},
        {"unpaid sale with a payment moment",
         "SELECT COUNT(*) FROM prosklad WHERE Oplata = FALSE AND (Dataopl IS NOT NULL OR "
         "Timeopl IS NOT NULL)"},
        {"paid sale without a payment moment",
         "SELECT COUNT(*) FROM prosklad WHERE Oplata = TRUE AND (Dataopl IS NULL OR "
         "Timeopl IS NULL OR Dataopl < Data)"},
        {"return of an unpaid sale, or before its payment",
         "SELECT COUNT(*) FROM prosklad WHERE Back = TRUE AND (Oplata = FALSE OR Databack IS NULL "
         "OR "
         "Databack < Dataopl)"},
        {"return date without a return",
         "SELECT COUNT(*) FROM prosklad WHERE Back = FALSE AND Databack IS NOT NULL"},
        {"gift not marked paid",
         "SELECT COUNT(*) FROM prosklad WHERE Podarok = TRUE AND Oplata = FALSE"},
        {"price other than the card's",
         "SELECT COUNT(*) FROM prosklad p JOIN sklad s ON s.Kart = p.Kart "
         "WHERE p.Cena <> s.Cena_pro"},
        {"order or sale of a client not yet on the books",
         "SELECT COUNT(*) FROM (SELECT Kodkl, Data FROM hisfoto UNION ALL "
         "SELECT Kodkl, Data FROM prosklad) x LEFT JOIN klient k ON k.Kodkl = x.Kodkl "
         "WHERE k.Kodkl IS NULL OR x.Data < k.Dataobsl"},
        {"client of an unknown type",
         "SELECT COUNT(*) FROM klient WHERE kltype NOT IN (SELECT Kltype FROM typekl)"},
        {"unknown tariff or discount",
         "SELECT COUNT(*) FROM hisfoto WHERE Kodtarif NOT IN (SELECT Kodtarif FROM ttfoto) OR "
         "Kbonus NOT IN (SELECT Kbonus FROM bonus)"},
    };
    for (const Case &c : broken)
        EXPECT_EQ(count(c.sql), 0) << c.what;
}

TEST_F(DemoShopTest, CountersAgreeWithTheOrders)
{
    EXPECT_EQ(count("SELECT Film FROM counter"), count("SELECT SUM(Kolfilm) FROM hisfoto"));
    EXPECT_EQ(count("SELECT Foto FROM counter"), count("SELECT SUM(Kolkadr) FROM hisfoto"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM klient k WHERE k.Kolfilm <> "
                    "(SELECT COALESCE(SUM(Kolfilm), 0) FROM hisfoto f WHERE f.Kodkl = k.Kodkl)"),
              0);
    // Each thousand prints reached is a freeware row, and the client's count starts again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM klient k WHERE k.Kolkadr >= 1000 OR "
                    "k.Kolkadr + (SELECT COALESCE(SUM(Kolfoto), 0) FROM freeware w "
                    "WHERE w.Kodkl = k.Kodkl) <> (SELECT COALESCE(SUM(Kolkadr), 0) "
                    "FROM hisfoto f WHERE f.Kodkl = k.Kodkl)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM freeware WHERE Kolfoto < 1000"), 0);
    // A gift handed over is a free, paid sale of that goods to that client on that day.
    EXPECT_EQ(count("SELECT COUNT(*) FROM freeware w WHERE w.Kodpres <> 'no_present' AND "
                    "NOT EXISTS (SELECT 1 FROM prosklad p WHERE p.Kodkl = w.Kodkl AND "
                    "p.Kart = w.Kodpres AND p.Data = w.Datawork AND p.Podarok = TRUE)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM klient WHERE Free_films < 0"), 0);
}

// The demonstration shows every state a row can be in.
TEST_F(DemoShopTest, EveryStateIsThere)
{
    const std::pair<const char *, const char *> states[] = {
        {"order waiting for prints", "FROM hisfoto WHERE Kolkadr = 0 AND Oplata = FALSE"},
        {"order printed, not paid", "FROM hisfoto WHERE Kolkadr > 0 AND Oplata = FALSE"},
        {"order paid on the day", "FROM hisfoto WHERE Oplata = TRUE AND Dataopl = Data"},
        {"order paid later", "FROM hisfoto WHERE Oplata = TRUE AND Dataopl > Data"},
        {"cashless order", "FROM hisfoto WHERE Beznal = TRUE"},
        {"free order", "FROM hisfoto WHERE Free = TRUE"},
        {"order on commission", "FROM hisfoto WHERE Realis = TRUE"},
        {"order with an advance", "FROM hisfoto WHERE Avans > 0"},
        {"passport photos at tariff 3", "FROM hisfoto WHERE Kodtarif = 3 AND Pasp > 0"},
        {"order at another tariff", "FROM hisfoto WHERE Kodtarif <> 3"},
        {"order with a discount", "FROM hisfoto WHERE Kbonus <> 1"},
        {"sale paid at once", "FROM prosklad WHERE Oplata = TRUE AND Dataopl = Data"},
        {"sale paid later", "FROM prosklad WHERE Oplata = TRUE AND Dataopl > Data"},
        {"unpaid sale", "FROM prosklad WHERE Oplata = FALSE"},
        {"cashless sale", "FROM prosklad WHERE Beznal = TRUE"},
        {"sale on commission", "FROM prosklad WHERE Realis = TRUE"},
        {"returned sale", "FROM prosklad WHERE Back = TRUE"},
        {"film sold", "FROM prosklad WHERE Kart LIKE '1/%'"},
        {"gift for a thousand prints", "FROM freeware WHERE Kodpres <> 'no_present'"},
        {"receipt waybill", "FROM nakladna WHERE Tip = 'P'"},
        {"transfer waybill", "FROM nakladna WHERE Tip = 'R'"},
        {"paper and gifts for prints", "FROM hissklad WHERE Koper = 4"},
        {"client with free films", "FROM klient WHERE Free_films > 0"},
        {"client with a deposit", "FROM klient WHERE Predopl IS NOT NULL"},
        {"defects", "FROM brak"},
        {"cash expenses", "FROM rasxkass"},
        {"operator", "FROM users WHERE UserType = 'U'"},
    };
    for (const auto &[what, from] : states)
        EXPECT_GT(count(QString("SELECT COUNT(*) ") + from), 0) << what;
}

class DemoFillTest : public test::TempDatabase
{
};

TEST_F(DemoFillTest, StoresTheSizesAsked)
{
    const DemoSizes cases[] = {{0, 0, 0, 0}, {1, 4, 3, 1}, {40, 500, 200, 300}};
    for (const DemoSizes &sizes : cases) {
        QTemporaryDir dir;
        Database::create(dir.filePath("shop.sqlite"), "admin", "secret");
        fillDemo(sizes);
        EXPECT_EQ(count("SELECT COUNT(*) FROM klient"), sizes.clients);
        EXPECT_EQ(count("SELECT COUNT(*) FROM hisfoto"), sizes.orders);
        EXPECT_EQ(count("SELECT COUNT(*) FROM prosklad"), sizes.sales);
        EXPECT_EQ(count("SELECT COUNT(*) FROM hissklad WHERE Koper IN (1, 2)"), sizes.movements);
        Database::close();
    }
}

TEST_F(DemoFillTest, SameSizesGiveTheSameShop)
{
    KADRIX_FILE_ONLY(); // the second shop is a file, compared value for value as text
    const DemoSizes sizes{30, 300, 300, 200};
    fillDemo(sizes);
    const QStringList first = dump();
    QTemporaryDir dir;
    Database::create(dir.filePath("again.sqlite"), "admin", "other");
    fillDemo(sizes);
    EXPECT_EQ(dump(), first);
    Database::close();
}

TEST_F(DemoFillTest, RefusesWhatItCannotMake)
{
    fillDemo({5, 10, 10, 10});
    const QStringList before = dump();
    EXPECT_THROW(fillDemo({5, 10, 10, 10}), Error); // not a new database
    EXPECT_EQ(dump(), before);

    QTemporaryDir dir;
    Database::create(dir.filePath("empty.sqlite"), "admin", "secret");
    EXPECT_THROW(fillDemo({-1, 0, 0, 0}), Error);
    EXPECT_THROW(fillDemo({0, 5, 0, 0}), Error); // orders without clients
    EXPECT_THROW(fillDemo({5, 0, 5, 0}), Error); // sales with nothing ever in stock
    EXPECT_EQ(count("SELECT COUNT(*) FROM filials"), 1);
    Database::close();
}

} // namespace
