// The warehouse on a small shop (1 000 goods cards, about 10 000 movements) and a large one
// (10 000 cards, about 1 000 000 movements): opening the warehouse screen (its activation and
// the first paint of its grids), the history query for one month of one kind with its grid
// painted, and, on the large shop only, confirming a 200-line receipt waybill.
//
// The shops are made by the demonstration filler and kept in $KADRIX_BENCH_DIR (default
// /tmp/kadrix-bench) between runs; the large one takes a while to make the first time. The
// waybill works on a copy of the large shop so the other cases always see the same data.

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/demodata.h"
#include "core/error.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "ui/datepicker.h"
#include "ui/dbgrid.h"
#include "warehouse/tfmsklad.h"
#include "warehouse/waybill.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

struct Shop
{
    const char *name;
    int cards;
    DemoSizes sizes;
};

// The filler makes one card per hundred waybill lines (at least its basic range); the small
// shop gets the rest of its thousand cards added here.
Shop smallShop()
{
    DemoSizes s;
    s.clients = 100;
    s.orders = 500;
    s.sales = 500;
    s.movements = 9000;
    return {"small", 1000, s};
}

Shop largeShop()
{
    DemoSizes s;
    s.movements = 1000000;
    return {"large", 10000, s};
}

QString shopPath(const Shop &shop)
{
    return QString("%1/warehouse-%2.sqlite").arg(benchDir(), shop.name);
}

void addCards(int wanted)
{
    const int have = Database::scalar("SELECT COUNT(*) FROM sklad").toInt();
    if (have >= wanted)
        return;
    std::mt19937 rng(wanted);
    Transaction tx;
    QSqlQuery q(Database::connection());
    q.prepare("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Data, Summa) "
              "VALUES (?, ?, 'шт', ?, ?, ?, ?, ?)");
    for (int i = have; i < wanted; ++i) {
        const int kol = int(rng() % 50);
        const double price = 5 + int(rng() % 2000) / 10.0;
        q.addBindValue(QString("X%1").arg(i, 6, 10, QChar('0')));
        q.addBindValue(QString("Товар для стенда № %1").arg(i));
        q.addBindValue(kol);
        q.addBindValue(price * 0.7);
        q.addBindValue(price);
        q.addBindValue(Clock::today().addDays(-int(rng() % 300)));
        q.addBindValue(kol * price);
        if (!q.exec())
            throw Error("bench: cannot add a card");
    }
    tx.commit();
}

// Opens the shop, making it first when needed.
void openShop(const Shop &shop, const QString &path)
{
    if (Database::isOpen() && Database::path() == path)
        return;
    if (Database::isOpen())
        Database::close();
    if (!QFileInfo::exists(path)) {
        const QString temp = path + ".part";
        QFile::remove(temp);
        Database::create(temp, "admin", "bench");
        fillDemo(shop.sizes);
        addCards(shop.cards);
        Database::exec("ANALYZE");
        Database::close();
        QFile::rename(temp, path);
    }
    Database::open(path);
}

void signInAdmin()
{
    SessionState &s = SessionState::current();
    s.LoginName = "admin";
    s.UserType = "A";
    s.UserId = 1;
    s.Kodfil = 1;
    s.signedIn = true;
}

// One warehouse screen per process, as in the program; it goes before the application does.
TfmSklad *g_screen = nullptr;

TfmSklad &warehouse()
{
    if (!g_screen)
        g_screen = new TfmSklad;
    return *g_screen;
}

void counters(benchmark::State &state)
{
    state.counters["cards"] = Database::scalar("SELECT COUNT(*) FROM sklad").toDouble();
    state.counters["movements"] = Database::scalar("SELECT COUNT(*) FROM hissklad").toDouble();
}

void openWarehouse(benchmark::State &state, const Shop &shop)
{
    openShop(shop, shopPath(shop));
    signInAdmin();
    TfmSklad &w = warehouse();
    for (auto _ : state) {
        w.show(); // activation: rights, both tables opened, the stock re-read
        w.DBGrid1->viewport()->repaint();
        benchmark::DoNotOptimize(w.DBGrid1->cellText(0, 1));
        state.PauseTiming();
        w.reject();
        state.ResumeTiming();
    }
    counters(state);
}

void historyQuery(benchmark::State &state, const Shop &shop)
{
    openShop(shop, shopPath(shop));
    signInAdmin();
    TfmSklad &w = warehouse();
    w.show();
    // The last whole month of the shop's year, receipts.
    const QDate first = QDate(Clock::today().year(), Clock::today().month(), 1).addMonths(-1);
    w.setRgOperItemIndex(1);
    w.DTP1->setDate(first);
    w.DTP2->setDate(first.addMonths(1).addDays(-1));
    int rows = 0;
    for (auto _ : state) {
        w.bbSelClick();
        w.DBGrid3->viewport()->repaint();
        rows = w.Query1->viewRowCount();
    }
    state.counters["rows"] = rows;
    counters(state);
    w.reject();
}

// A receipt of 200 lines of existing cards, confirmed through the warehouse screen's shared
// tables as the receipt screen does.
void confirmWaybill(benchmark::State &state)
{
    const Shop shop = largeShop();
    openShop(shop, shopPath(shop));
    Database::close();
    const QString copy = benchDir() + "/warehouse-large-waybill.sqlite";
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(copy + suffix);
    QFile::copy(shopPath(shop), copy);
    Database::open(copy);
    signInAdmin();
    TfmSklad &w = warehouse();
    w.show();
    QStringList codes;
    QSqlQuery q = Database::exec("SELECT Kart FROM sklad ORDER BY Kart LIMIT 200 OFFSET 3000");
    while (q.next())
        codes << q.value(0).toString();
    Table staging("insklad.db");
    Table headers("nakladna.db");
    Table branches("filials.DB");
    for (auto _ : state) {
        state.PauseTiming();
        staging.close();
        staging.emptyTable();
        {
            Transaction tx;
            int line = 1;
            for (const QString &code : codes)
                Database::exec("INSERT INTO insklad (Ko, Kart, Koper, Kol, Cena, Data, Time, "
                               "Userid, Kfil) VALUES (?, ?, 1, 3, 10.5, ?, ?, 1, 1)",
                               {line++, code, Clock::today(), QTime(12, 0)});
            tx.commit();
        }
        staging.open();
        headers.open();
        headers.last();
        state.ResumeTiming();
        const WaybillResult r =
            ConfirmWaybill({WaybillKind::Receipt, "BENCH", "Поставщик", WaybillLines(staging)});
        w.TSklad->refresh();
        w.THiss->refresh();
        headers.refresh();
        benchmark::DoNotOptimize(r.ko);
        state.PauseTiming();
        headers.close();
        state.ResumeTiming();
    }
    state.counters["lines"] = codes.size();
    counters(state);
    w.reject();
    staging.close();
    Database::close();
}

void BM_OpenWarehouse_Small(benchmark::State &s)
{
    openWarehouse(s, smallShop());
}
void BM_OpenWarehouse_Large(benchmark::State &s)
{
    openWarehouse(s, largeShop());
}
void BM_HistoryMonth_Small(benchmark::State &s)
{
    historyQuery(s, smallShop());
}
void BM_HistoryMonth_Large(benchmark::State &s)
{
    historyQuery(s, largeShop());
}
void BM_ConfirmWaybill200_Large(benchmark::State &s)
{
    confirmWaybill(s);
}

BENCHMARK(BM_OpenWarehouse_Small)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWarehouse_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryMonth_Small)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryMonth_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfirmWaybill200_Large)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const Error &e) {
        fprintf(stderr, "%s\n", qPrintable(e.message()));
        delete g_screen;
        return 1;
    }
    delete g_screen;
    g_screen = nullptr;
    benchmark::Shutdown();
    return 0;
}
