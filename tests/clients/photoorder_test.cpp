// The photo order's rules and its two saves, without screens: pricing, the prepayment left,
// the free films, the input limits, and what taking an order in and completing it write.
#include "clients/photoorder.h"
#include "clients/settlement.h"

#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/otherconnection.h"
#include "core/store/dialect.h"
#include "support/failingwrite.h"
#include "support/storedtext.h"
#include "support/tempdatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <thread>

using namespace kadrix;
using namespace kadrix::test;

TEST(PhotoOrderRules, Price)
{
    const PhotoTariff t{2.5, 3, 6, 9, 5, 10};
    struct Case
    {
        const char *name;
        double procent;
        PrintCounts prints;
        int freeFilms, kolfilm;
        double avans, expected;
    };
    const Case cases[] = {
        {"free films cover the films: minus the advance", 0, {}, 3, 2, 7.5, -7.5},
        {"free films cover the films, no advance", 0, {}, 3, 2, 0, 0},
        {"one free film of three, advance 5", 0, {}, 1, 3, 5, 15},
        {"prints discounted, development not",
         0.1,
         {10, 10, 0, 0, 2},
         0,
         1,
         0,
         (25 + 30 + 10) * 0.9 + 10},
        {"every format at its own price", 0, {1, 1, 1, 1, 1}, 5, 1, 0, 25.5},
        {"advance above the price", 0, {4, 0, 0, 0, 0}, 0, 0, 50, -40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(
            PhotoOrderPrice(t, c.procent, c.prints, FilmsToCharge(c.freeFilms, c.kolfilm), c.avans),
            c.expected);
    }
}

TEST(PhotoOrderRules, FreeFilmsLeft)
{
    EXPECT_EQ(FreeFilmsAfterPayment(5, 3), 2);
    EXPECT_EQ(FreeFilmsAfterPayment(2, 3), 0);
    EXPECT_EQ(FilmsToCharge(2, 3), 1);
    EXPECT_EQ(FilmsToCharge(5, 3), 0);
}

TEST(PhotoOrderRules, InputThatCannotBeStored)
{
    EXPECT_EQ(PhotoOrderInputProblem(2, {36, 0, 0, 0, 4}, 10), "");
    EXPECT_EQ(PhotoOrderInputProblem(MaxOrderQuantity, {MaxOrderQuantity, 0, 0, 0, 0}, 0), "");
    EXPECT_NE(PhotoOrderInputProblem(-1, {}, 0), "");
    EXPECT_NE(PhotoOrderInputProblem(1, {0, 0, -3, 0, 0}, 0), "");
    EXPECT_NE(PhotoOrderInputProblem(1, {0, 0, 0, 0, MaxOrderQuantity + 1}, 0), "");
    EXPECT_NE(PhotoOrderInputProblem(MaxOrderQuantity + 1, {}, 0), "");
    EXPECT_NE(PhotoOrderInputProblem(1, {}, -5), "");
}

namespace {

class PhotoOrderTest : public TempDatabase
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp();
        Database::exec("INSERT INTO ttfoto (Kodtarif, Ntarif, F9x13, F10x15, F13x18, F15x22, "
                       "Pasp, Projavka) VALUES (2, 'Срочный', 4, 5, 8, 12, 7, 15)");
        Database::exec("INSERT INTO klient (Kodkl, Klname, Kolfilm, Kolkadr, Free_films, Predopl, "
                       "kltype) VALUES (1, 'Иванов', 3, 980, 2, 50, 'S')");
        Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                       "VALUES ('0/PASP', 'Фотобумага', 'лист', 100, 1, 2, 200)");
    }
    static QVariant scalar(const QString &sql) { return Database::scalar(sql); }
    static int count(const QString &table)
    {
        return scalar("SELECT COUNT(*) FROM " + table).toInt();
    }
    // Everything an order's saves may touch, as text, to compare before and after.
    static QString snapshot()
    {
        QString all;
        for (const char *table :
             {"hisfoto", "klient", "counter", "genauto", "freeware", "sklad", "hissklad"}) {
            QSqlQuery q = Database::exec(QString("SELECT * FROM %1").arg(table));
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    all += q.value(i).toString() + '|';
            all += '\n';
        }
        return all;
    }
    static NewPhotoOrder newOrder(int kolfilm)
    {
        NewPhotoOrder o;
        o.kodkl = 1;
        o.kolfilm = kolfilm;
        o.kodtarif = 3;
        o.data = QDate(2026, 3, 15);
        o.time = QTime(10, 0);
        o.avans = 50;
        o.cena = -50;
        return o;
    }
    static PhotoOrderCompletion completion(int ko, PrintCounts prints, PrintCounts previous = {})
    {
        PhotoOrderCompletion c;
        c.ko = ko;
        c.kodkl = 1;
        c.kolfilm = 2;
        c.kodtarif = 3;
        c.previousKodtarif = 3;
        c.prints = prints;
        c.previous = previous;
        c.cena = 10;
        c.today = QDate(2026, 3, 15);
        c.now = QTime(11, 0);
        c.userId = 1;
        c.kfil = 1;
        return c;
    }
};

} // namespace

TEST_F(PhotoOrderTest, TwoOrdersInARowEachTakeANumberAndAddTheirFilms)
{
    const int first = SavePhotoOrder(newOrder(2));
    const int second = SavePhotoOrder(newOrder(3));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(scalar("SELECT Kolfilm FROM klient WHERE Kodkl = 1").toInt(), 3 + 2 + 3);
    EXPECT_EQ(scalar("SELECT Film FROM counter").toInt(), 5);
    QSqlQuery q = Database::exec("SELECT Kodkl, Kolfilm, Kodtarif, Kbonus, Avans, Cena, Oplata, "
                                 "Kolkadr, Pasp, F9x13, Data, Time, Dataopl FROM hisfoto "
                                 "WHERE Ko = 1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 2);
    EXPECT_EQ(q.value(2).toInt(), 3);
    EXPECT_EQ(q.value(3).toInt(), 1);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 50);
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), -50);
    EXPECT_EQ(q.value(6).toInt(), 0);
    EXPECT_EQ(q.value(7).toInt(), 0);
    EXPECT_EQ(q.value(8).toInt(), 0);
    EXPECT_EQ(q.value(9).toInt(), 0);
    EXPECT_EQ(q.value(10).toString(), "2026-03-15");
    EXPECT_EQ(storedValueText(q.value(11)), "10:00:00");
    EXPECT_TRUE(q.value(12).isNull());
}

// A write refused in the middle of either save leaves every table as it was, the operation
// counter included.
TEST_F(PhotoOrderTest, AFailingWriteInTheMiddleLeavesNothing)
{
    const int ko = SavePhotoOrder(newOrder(2));
    struct Case
    {
        const char *name;
        const char *event, *table;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"taking in: the client's films", "UPDATE", "klient", [] { SavePhotoOrder(newOrder(4)); }},
        {"taking in: the film counter", "UPDATE", "counter", [] { SavePhotoOrder(newOrder(4)); }},
        {"completing: the thousand-print gift", "INSERT", "freeware",
         [&] {
             CompletePhotoOrder(completion(ko, {30, 0, 0, 0, 4}));
         }},
        {"completing: the paper movement", "INSERT", "hissklad",
         [&] {
             CompletePhotoOrder(completion(ko, {30, 0, 0, 0, 4}));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = snapshot();
        failWrites("fail", c.event, c.table, "отказ");
        EXPECT_THROW(c.save(), Error);
        stopFailing("fail", c.table);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(PhotoOrderTest, CompletingCountsThePrintsOnceAndMakesTheThousandGift)
{
    const int ko = SavePhotoOrder(newOrder(2));
    Database::exec("UPDATE klient SET Kolkadr = 0");

    // 36 prints, then corrected to 40: the counters grow by 36 and then by 4.
    CompletePhotoOrder(completion(ko, {36, 0, 0, 0, 0}));
    EXPECT_EQ(scalar("SELECT Kolkadr FROM klient").toInt(), 36);
    EXPECT_EQ(scalar("SELECT Foto FROM counter").toInt(), 36);
    CompletePhotoOrder(completion(ko, {40, 0, 0, 0, 0}, {36, 0, 0, 0, 0}));
    EXPECT_EQ(scalar("SELECT Kolkadr FROM klient").toInt(), 40);
    EXPECT_EQ(scalar("SELECT Foto FROM counter").toInt(), 40);
    EXPECT_EQ(scalar("SELECT Kolkadr FROM hisfoto WHERE Ko = 1").toInt(), 40);
    EXPECT_EQ(count("freeware"), 0);

    struct Case
    {
        int before, prints, gift;
    };
    for (const Case &c : {Case{980, 30, 1010}, Case{999, 1, 1000}, Case{998, 1, 0}}) {
        SCOPED_TRACE(c.before);
        Database::exec("DELETE FROM freeware");
        Database::exec("UPDATE klient SET Kolkadr = ?", {c.before});
        const int order = SavePhotoOrder(newOrder(1));
        const CompletionResult r = CompletePhotoOrder(completion(order, {c.prints, 0, 0, 0, 0}));
        EXPECT_EQ(r.giftKolfoto, c.gift);
        EXPECT_EQ(count("freeware"), c.gift ? 1 : 0);
        EXPECT_EQ(scalar("SELECT Kolkadr FROM klient").toInt(), c.gift ? 0 : c.before + c.prints);
        if (c.gift) {
            QSqlQuery q = Database::exec("SELECT Datawork, Kodkl, Kolfoto, Kodpres FROM freeware");
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), "2026-03-15");
            EXPECT_EQ(q.value(1).toInt(), 1);
            EXPECT_EQ(q.value(2).toInt(), c.gift);
            EXPECT_EQ(q.value(3).toString(), "no_present");
        }
    }
}

// The deposit gives an order its advance when the order is taken, so nothing else can take it
// meanwhile; what the amount does not use of the advance comes back when the order is paid;
// the rest of the deposit stays.
TEST_F(PhotoOrderTest, PaymentPrepaymentAndFreeFilms)
{
    struct Case
    {
        const char *name;
        bool oplata;
        QVariant predopl;
        double avans, cena;
        QVariant predoplSaved, predoplAfter;
        int freeFilmsAfter;
    };
    const Case cases[] = {
        {"the rest of the deposit stays", false, 50.0, 20, 15, 30.0, 30.0, 2},
        {"paid: the free films are used up", true, 50.0, 20, 15, 30.0, 30.0, 0},
        {"the unused advance comes back at payment", false, 50.0, 20, -5, 30.0, 30.0, 2},
        {"paid: the unused advance is back", true, 50.0, 20, -5, 30.0, 35.0, 0},
        {"a deposit below the advance: the desk took the rest", false, 10.0, 20, 15, 0.0, 0.0, 2},
        {"empty deposit stays empty", true, QVariant(), 20, -12, QVariant(), QVariant(), 0},
    };
    const auto expectDeposit = [&](const QVariant &expected, const char *when) {
        const QVariant predopl = scalar("SELECT Predopl FROM klient");
        EXPECT_EQ(predopl.isNull(), expected.isNull()) << when;
        if (!expected.isNull())
            EXPECT_DOUBLE_EQ(predopl.toDouble(), expected.toDouble()) << when;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Database::exec("UPDATE klient SET Predopl = ?, Free_films = 2", {c.predopl});
        NewPhotoOrder order = newOrder(2);
        order.avans = c.avans;
        order.cena = -c.avans;
        const int ko = SavePhotoOrder(order);
        expectDeposit(c.predoplSaved, "saved");
        PhotoOrderCompletion o = completion(ko, {10, 0, 0, 0, 0});
        o.oplata = c.oplata;
        o.cena = c.cena;
        CompletePhotoOrder(o);
        expectDeposit(c.predoplAfter, "completed");
        EXPECT_EQ(scalar("SELECT Free_films FROM klient").toInt(), c.freeFilmsAfter);
        QSqlQuery q =
            Database::exec("SELECT Oplata, Dataopl, Timeopl, Cena FROM hisfoto WHERE Ko = ?", {ko});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toBool(), c.oplata);
        EXPECT_EQ(q.value(1).toString(), c.oplata ? "2026-03-15" : "");
        EXPECT_EQ(storedValueText(q.value(2)), c.oplata ? "11:00:00" : "");
        EXPECT_DOUBLE_EQ(q.value(3).toDouble(), c.cena);
    }
    // A paid order is not completed again.
    const int paid = scalar("SELECT MAX(Ko) FROM hisfoto").toInt();
    EXPECT_THROW(CompletePhotoOrder(completion(paid, {1, 0, 0, 0, 0})), Error);
}

TEST_F(PhotoOrderTest, PassportPaperAtTariffThreeOnly)
{
    struct Case
    {
        const char *name;
        int kodtarif;
        int pasp, previousPasp;
        const char *paperCode;
        int stockAfter;
        bool missing;
    };
    const Case cases[] = {
        {"tariff 3: four sheets", 3, 4, 0, "0/PASP", 96, false},
        {"tariff 2: none", 2, 4, 0, "0/PASP", 100, false},
        {"saved again with two more: only those", 3, 6, 4, "0/PASP", 98, false},
        {"no passport photos", 3, 0, 0, "0/PASP", 100, false},
        {"paper card missing", 3, 4, 0, "NOSUCH", 100, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Table guide("genguide.db");
        guide.open();
        guide.edit();
        guide.fieldByName("Znach")->setAsString(c.paperCode);
        guide.post();
        guide.close();
        const int ko = SavePhotoOrder(newOrder(1));
        if (c.previousPasp)
            CompletePhotoOrder(completion(ko, {0, 0, 0, 0, c.previousPasp}));
        Database::exec("UPDATE sklad SET Kol = 100, Summa = 200");
        Database::exec("DELETE FROM hissklad");
        PhotoOrderCompletion o = completion(ko, {0, 0, 0, 0, c.pasp}, {0, 0, 0, 0, c.previousPasp});
        o.kodtarif = c.kodtarif;
        const CompletionResult r = CompletePhotoOrder(o);
        EXPECT_EQ(r.paperMissing, c.missing);
        EXPECT_EQ(scalar("SELECT Kol FROM sklad").toInt(), c.stockAfter);
        EXPECT_DOUBLE_EQ(scalar("SELECT Summa FROM sklad").toDouble(),
                         c.stockAfter == 100 ? 200 : c.stockAfter * 2.0);
        const int written = 100 - c.stockAfter;
        EXPECT_EQ(count("hissklad"), written ? 1 : 0);
        if (written) {
            QSqlQuery q = Database::exec(
                "SELECT Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil FROM hissklad");
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), ko);
            EXPECT_EQ(q.value(1).toString(), "0/PASP");
            EXPECT_EQ(q.value(2).toInt(), 4);
            EXPECT_EQ(q.value(3).toInt(), written);
            EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 2);
            EXPECT_EQ(q.value(5).toString(), "2026-03-15");
            EXPECT_EQ(storedValueText(q.value(6)), "11:00:00");
            EXPECT_EQ(q.value(7).toInt(), 1);
            EXPECT_EQ(q.value(8).toInt(), 1);
        }
    }
}

// Two workstations complete the same unpaid order at once, both from the order as it stood
// when their screens opened. The second one's write finds the order changed and is refused,
// so the prints are counted once: the order, the client's and the shop's counters agree.
TEST_F(PhotoOrderTest, AnOrderCompletedByAnotherWorkstationMeanwhileIsRefused)
{
    const int ko = SavePhotoOrder(newOrder(2));
    Database::exec("UPDATE klient SET Kolkadr = 100");
    const int kolkadr = 100;
    const QString path = Database::path();
    const QString begin = Database::dialect().beginTransaction();

    // The other workstation writes its completion of 30 prints and commits a moment later,
    // while this one's completion of 36 waits for the order's row (or comes after it).
    std::atomic<bool> holding{false};
    std::thread other([&] {
        test::OtherConnection ws2(path);
        EXPECT_TRUE(ws2.ok(begin));
        EXPECT_TRUE(
            ws2.ok("UPDATE hisfoto SET F9x13 = 30, Kolkadr = 30, Cena = 10 WHERE Ko = ?", {ko}));
        EXPECT_TRUE(ws2.ok("UPDATE klient SET Kolkadr = Kolkadr + 30 WHERE Kodkl = 1"));
        EXPECT_TRUE(ws2.ok("UPDATE counter SET Foto = COALESCE(Foto, 0) + 30"));
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(ws2.ok("COMMIT"));
    });
    while (!holding)
        std::this_thread::yield();
    try {
        CompletePhotoOrder(completion(ko, {36, 0, 0, 0, 0}));
        ADD_FAILURE() << "the order was completed twice";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("изменён другим пользователем"))
            << e.message().toStdString();
    }
    other.join();
    EXPECT_EQ(Database::scalar("SELECT F9x13 FROM hisfoto WHERE Ko = ?", {ko}).toInt(), 30);
    EXPECT_EQ(scalar("SELECT Kolkadr FROM klient").toInt(), kolkadr + 30);
    EXPECT_EQ(scalar("SELECT Foto FROM counter").toInt(), 30);

    // Opened again, the screen reads the 30 prints: correcting them to 36 adds the 6.
    CompletePhotoOrder(completion(ko, {36, 0, 0, 0, 0}, {30, 0, 0, 0, 0}));
    EXPECT_EQ(scalar("SELECT Kolkadr FROM klient").toInt(), kolkadr + 36);
    EXPECT_EQ(scalar("SELECT Foto FROM counter").toInt(), 36);
    // And an order already paid says so, not that it was changed.
    Database::exec("UPDATE hisfoto SET Oplata = TRUE WHERE Ko = ?", {ko});
    EXPECT_THROW(
        {
            try {
                CompletePhotoOrder(completion(ko, {40, 0, 0, 0, 0}, {36, 0, 0, 0, 0}));
            } catch (const Error &e) {
                EXPECT_TRUE(e.message().contains("уже оплачен")) << e.message().toStdString();
                throw;
            }
        },
        Error);
}
