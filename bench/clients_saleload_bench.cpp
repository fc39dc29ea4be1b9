// The load test of the server store: 8 program processes (tills, clients_saletill) on one
// PostgreSQL server, 1 000 operations each, all at once, through the real operations: sales of
// goods with small stocks, and beside them photo orders taken in, receipts and transfers by
// waybill and deposits typed into the client list. Afterwards every operation number is unique and
// in step with the counter, every card's stock is its receipts less its sales and transfers, every
// sale has its movement, the journal's chain holds, every deposit typed is there, nothing
// deadlocked or failed; and two tills selling the last album at once give one sale and one refusal.
// Reports the operations per second and the slowest one.
//
// Not in CI; run by hand beside a throwaway server:
//     scripts/with-postgres build/bench/clients_saleload_bench
// It makes a database of its own on that server and drops it at the end.

#include "benchsupport.h"

#include "clients/sale.h"
#include "core/store/bulkinsert.h"
#include "core/store/database.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/store/serveraddress.h"
#include "core/shopcheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

using namespace kadrix;

namespace {

constexpr int Tills = 8;
constexpr int SalesPerTill = 1000;
constexpr int Cards = 300;
constexpr int StockPerCard = 25; // 7 500 pieces for some 12 000 asked: the shelves run empty
constexpr int Clients = 1000;
constexpr int LastAlbums = 20;
constexpr int TransferCards = 40;
constexpr int TransferStock = 1000; // more than all transfers take: no card goes below zero
constexpr double Deposit = 10;

// A statement on the server's own maintenance database (to make and drop the test's).
bool onServer(const ServerAddress &server, const QString &sql)
{
    QSqlDatabase db = QSqlDatabase::contains("load-admin")
                          ? QSqlDatabase::database("load-admin")
                          : QSqlDatabase::addDatabase("QPSQL", "load-admin");
    if (!db.isOpen()) {
        db.setHostName(server.host);
        db.setPort(server.port > 0 ? server.port : 5432);
        db.setDatabaseName(server.name);
        db.setUserName(server.user);
        if (!db.open()) {
            std::cerr << db.lastError().text().toStdString() << std::endl;
            return false;
        }
    }
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::cerr << sql.toStdString() << ": " << q.lastError().text().toStdString() << std::endl;
        return false;
    }
    return true;
}

QString kart(const char *prefix, int i)
{
    return QString("%1%2").arg(prefix).arg(i, 4, 10, QChar('0'));
}

// Cards whose stock came by a receipt (Koper 1).
void addCards(const char *prefix, int count, int kol)
{
    BulkInsert cards("sklad", {"Kart", "Art", "Edizm", "Kol", "Cena_pro", "Summa"});
    BulkInsert receipts("hissklad",
                        {"Ko", "Kart", "Koper", "Kol", "Cena", "Data", "Time", "Userid", "Kfil"});
    for (int i = 0; i < count; ++i) {
        cards.row({kart(prefix, i), QString("Альбом %1%2").arg(prefix).arg(i), "шт", kol, 100.0,
                   kol * 100.0});
        receipts.row({0, kart(prefix, i), 1, kol, 100.0, QDate::currentDate(), QTime(9, 0), 1, 1});
    }
    cards.flush();
    receipts.flush();
}

// The shop: clients, and the cards the tills sell.
void makeShop(const QString &url)
{
    Database::create(url, "admin", "secret12");
    Transaction tx;
    BulkInsert clients("klient", {"Kodkl", "Klname", "kltype", "Predopl"});
    for (int i = 1; i <= Clients; ++i)
        clients.row({i, QString("Покупатель %1").arg(i), "S", 0.0});
    clients.flush();
    addCards("L", Cards, StockPerCard);
    addCards("T", TransferCards, TransferStock);
    tx.commit();
    Database::close();
}

// The last albums, brought in once the shelves of the load are empty.
void addLastAlbums(const QString &url)
{
    Database::open(url);
    Transaction tx;
    addCards("R", LastAlbums, 1);
    tx.commit();
    Database::close();
}

struct TillRun
{
    int sold = 0, refused = 0, failed = 0, received = 0, transferred = 0, deposited = 0,
        ordered = 0;
    qint64 slowestUs = 0;
    QString errors;
};

TillRun parse(QProcess &p)
{
    TillRun r;
    const QStringList w =
        QString::fromUtf8(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    r.errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (w.size() < 18 || p.exitCode() != 0) {
        r.failed = SalesPerTill;
        r.errors += QString(" (exit %1)").arg(p.exitCode());
        return r;
    }
    r.sold = w[1].toInt();
    r.refused = w[3].toInt();
    r.failed = w[5].toInt();
    r.slowestUs = w[7].toLongLong();
    r.received = w[11].toInt();
    r.transferred = w[13].toInt();
    r.deposited = w[15].toInt();
    r.ordered = w[17].toInt();
    return r;
}

// What the shop must hold after the run; one finding per broken rule.
QStringList invariants(int sold, int waybills, int deposits, int ordered)
{
    QStringList f;
    const auto number = [](const QString &sql) { return Database::scalar(sql).toLongLong(); };
    const qint64 sales = number("SELECT COUNT(*) FROM prosklad");
    if (sales != sold)
        f << QString("%1 sales stored, the tills sold %2").arg(sales).arg(sold);
    const qint64 headers = number("SELECT COUNT(*) FROM nakladna");
    if (headers != waybills)
        f << QString("%1 waybills stored, the tills confirmed %2").arg(headers).arg(waybills);
    const qint64 orders = number("SELECT COUNT(*) FROM hisfoto");
    if (orders != ordered)
        f << QString("%1 photo orders stored, the tills took %2").arg(orders).arg(ordered);
    if (number("SELECT SUM(Kolfilm) FROM klient") != orders ||
        number("SELECT Film FROM counter") != orders)
        f << "the films of the photo orders and the counters differ";
    const QString numbers = "(SELECT Ko FROM prosklad UNION ALL SELECT Ko FROM nakladna "
                            "UNION ALL SELECT Ko FROM hisfoto) n";
    const qint64 operations = sales + headers + orders;
    if (number("SELECT COUNT(DISTINCT Ko) FROM " + numbers) != operations ||
        number("SELECT COUNT(*) FROM " + numbers + " WHERE Ko IS NULL") != 0)
        f << "an operation number is held by two operations or by none";
    if (number("SELECT AUTO FROM genauto") != operations ||
        number("SELECT MAX(Ko) FROM " + numbers) != operations)
        f << "the operation counter is out of step with the operations";
    const qint64 wrongStock = number(
        "SELECT COUNT(*) FROM sklad s WHERE s.Kol <> (SELECT COALESCE(SUM(CASE WHEN h.Koper = 1 "
        "THEN h.Kol ELSE -h.Kol END), 0) FROM hissklad h WHERE h.Kart = s.Kart) OR s.Kol < 0");
    if (wrongStock != 0)
        f << QString("%1 cards whose stock is not their receipts less their sales").arg(wrongStock);
    if (number("SELECT COUNT(*) FROM hissklad WHERE Koper = 3") != sales)
        f << "sales and sale movements differ in number";
    if (number("SELECT COUNT(*) FROM journal") != operations)
        f << "operations and journal rows differ in number";
    const double kept = Database::scalar("SELECT COALESCE(SUM(Predopl), 0) FROM klient").toDouble();
    if (std::abs(kept - deposits * Deposit) >= 0.005)
        f << QString("deposits: %1 typed, %2 kept")
                 .arg(deposits * Deposit, 0, 'f', 2)
                 .arg(kept, 0, 'f', 2);
    f << CheckShopRules();
    return f;
}

void SaleLoad(benchmark::State &state)
{
    const QString base = qEnvironmentVariable("KADRIX_TEST_POSTGRES_URL");
    if (base.isEmpty()) {
        state.SkipWithError("KADRIX_TEST_POSTGRES_URL is not set: run under scripts/with-postgres");
        return;
    }
    const ServerAddress server = ServerAddress::parse(base);
    ServerAddress own = server;
    own.name = QString("kadrix_load_%1").arg(QCoreApplication::applicationPid());
    const QString url = own.toString();
    for (auto _ : state) {
        state.PauseTiming();
        onServer(server, "DROP DATABASE IF EXISTS " + own.name);
        if (!onServer(server, "CREATE DATABASE " + own.name)) {
            state.SkipWithError("cannot make the test's database");
            return;
        }
        try {
            makeShop(url);
        } catch (const Error &e) {
            state.SkipWithError(e.message().toStdString().c_str());
            return;
        }
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        std::vector<std::unique_ptr<QProcess>> tills;
        for (int i = 0; i < Tills; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(SALETILL, {url, QString::number(11 + i), QString::number(SalesPerTill),
                                QString::number(1000 + i)});
            tills.push_back(std::move(p));
        }
        TillRun all;
        for (auto &p : tills) {
            p->waitForFinished(-1);
            const TillRun r = parse(*p);
            all.sold += r.sold;
            all.refused += r.refused;
            all.failed += r.failed;
            all.slowestUs = std::max(all.slowestUs, r.slowestUs);
            all.received += r.received;
            all.transferred += r.transferred;
            all.deposited += r.deposited;
            all.ordered += r.ordered;
            if (!r.errors.isEmpty())
                std::cerr << "till: " << r.errors.left(2000).toStdString() << std::endl;
        }
        const double seconds = wall.nsecsElapsed() / 1e9;
        state.PauseTiming();

        // The last album of each of these cards, sold by two tills at the same moment.
        addLastAlbums(url);
        QProcess a, b;
        for (QProcess *p : {&a, &b})
            p->start(SALETILL, {url, p == &a ? "21" : "22", "race"});
        int races = 0, bothSold = 0, noneSold = 0, wrongRefusal = 0;
        for (int i = 0; i < LastAlbums; ++i) {
            const QByteArray line = kart("R", i).toUtf8() + '\n';
            a.write(line);
            b.write(line);
            int sold = 0;
            for (QProcess *p : {&a, &b}) {
                while (!p->canReadLine())
                    p->waitForReadyRead(-1);
                const QString answer = QString::fromUtf8(p->readLine()).trimmed();
                if (answer == "sold")
                    ++sold;
                else if (answer != QString("refused ") + SaleText::StockExceeded)
                    ++wrongRefusal;
            }
            ++races;
            bothSold += sold == 2;
            noneSold += sold == 0;
            all.sold += sold;
        }
        for (QProcess *p : {&a, &b}) {
            p->closeWriteChannel();
            p->waitForFinished(-1);
        }

        QStringList broken;
        qint64 deadlocks = 0;
        try {
            Database::open(url);
            broken =
                invariants(all.sold, all.received + all.transferred, all.deposited, all.ordered);
            deadlocks = Database::scalar("SELECT deadlocks FROM pg_stat_database WHERE datname = "
                                         "current_database()")
                            .toLongLong();
            for (int i = 0; i < LastAlbums; ++i)
                if (Database::scalar("SELECT Kol FROM sklad WHERE Kart = ?", {kart("R", i)})
                        .toInt() != 0)
                    broken << kart("R", i) + ": the last album is not gone";
            Database::close();
        } catch (const Error &e) {
            broken << e.message();
            Database::close();
        }
        if (bothSold + noneSold + wrongRefusal > 0)
            broken << QString("last album: %1 races sold twice, %2 not at all, %3 refused "
                              "otherwise than by the stock")
                          .arg(bothSold)
                          .arg(noneSold)
                          .arg(wrongRefusal);
        if (all.failed > 0)
            broken << QString("%1 sales failed otherwise than by the stock").arg(all.failed);
        if (deadlocks > 0)
            broken << QString("%1 deadlocks").arg(deadlocks);
        for (const QString &b : broken)
            std::cerr << "BROKEN: " << b.toStdString() << std::endl;

        state.counters["sales"] = all.sold;
        state.counters["refused"] = all.refused;
        state.counters["receipts"] = all.received;
        state.counters["transfers"] = all.transferred;
        state.counters["deposits"] = all.deposited;
        state.counters["photo_orders"] = all.ordered;
        state.counters["failed"] = all.failed;
        state.counters["attempts_per_s"] = Tills * SalesPerTill / seconds;
        state.counters["slowest_ms"] = all.slowestUs / 1000.0;
        state.counters["races"] = races;
        state.counters["deadlocks"] = double(deadlocks);
        state.counters["broken"] = double(broken.size());
        onServer(server, "DROP DATABASE IF EXISTS " + own.name + " WITH (FORCE)");
        state.ResumeTiming();
        if (!broken.isEmpty())
            state.SkipWithError("an invariant is broken (see BROKEN lines)");
    }
}
BENCHMARK(SaleLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QSqlDatabase::removeDatabase("load-admin");
    return 0;
}
