// Table engine at 10 000, 100 000 and 1 000 000 client rows: open in an index order and read
// the first screen, go to the last row, locate by a name prefix ignoring case, filter and read
// the first screen, count. The generated databases are kept in $KADRIX_BENCH_DIR (default
// /tmp/kadrix-bench) between runs. The counter rss_mb is the process's resident memory after
// the case; peak_mb its high-water mark (run one size per process to compare sizes).

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

const char *const Syllables[] = {"ва", "ло", "ми", "ре", "ко", "ст", "ан", "ов", "ев", "ин",
                                 "ра", "ни", "та", "се", "му", "ды", "жо", "це", "бу", "ши"};

void openShop(int rows)
{
    const QString path = QString("%1/engine-%2.sqlite").arg(benchDir()).arg(rows);
    if (Database::isOpen() && Database::path() == path)
        return;
    Database::close();
    if (QFileInfo::exists(path)) {
        Database::open(path);
        return;
    }
    Database::create(path, "admin", "bench");
    std::mt19937 rng(rows);
    Transaction tx;
    QSqlQuery q(Database::connection());
    // The folded copy is written with the row, as the table engine writes it.
    q.prepare("INSERT INTO klient (Kodkl, Klname, Dataobsl, Kolfilm, Kolkadr, Free_films, kltype, "
              "Klname_fold) VALUES (?, ?, ?, ?, ?, 0, 'S', ?)");
    for (int i = 1; i <= rows; ++i) {
        QString name;
        const int n = 3 + int(rng() % 4);
        for (int k = 0; k < n; ++k)
            name += QString::fromUtf8(Syllables[rng() % 20]);
        name[0] = name[0].toUpper();
        q.addBindValue(i);
        q.addBindValue(name);
        q.addBindValue("2026-01-01");
        q.addBindValue(int(rng() % 20));
        q.addBindValue(int(rng() % 1000));
        q.addBindValue(foldCase(name));
        q.exec();
    }
    tx.commit();
    Database::exec("ANALYZE");
}

void BM_OpenFirstScreen(benchmark::State &state)
{
    openShop(int(state.range(0)));
    for (auto _ : state) {
        Table t("klient.DB");
        t.setIndexName("Klname");
        t.open();
        for (int i = 0; i < 50 && !t.eof(); ++i) {
            benchmark::DoNotOptimize(t.fieldByName("Klname")->asString());
            t.next();
        }
        t.close();
    }
    memory(state);
}

void BM_Last(benchmark::State &state)
{
    openShop(int(state.range(0)));
    for (auto _ : state) {
        Table t("klient.DB");
        t.setIndexName("Klname");
        t.open();
        t.last();
        benchmark::DoNotOptimize(t.fieldByName("Klname")->asString());
    }
    memory(state);
}

void BM_LocatePrefixIgnoringCase(benchmark::State &state)
{
    openShop(int(state.range(0)));
    Table t("klient.DB");
    t.setIndexName("Klname");
    t.open();
    const QStringList prefixes = {"ва", "ми", "ши", "рек", "жоце"};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            t.locate("Klname", prefixes[i++ % prefixes.size()],
                     LocateOption::CaseInsensitive | LocateOption::PartialKey));
    }
    memory(state);
}

void BM_FilterFirstScreen(benchmark::State &state)
{
    openShop(int(state.range(0)));
    Table t("klient.DB");
    t.setIndexName("Klname");
    t.open();
    t.setFilter("Kolfilm=5");
    for (auto _ : state) {
        t.setFiltered(true);
        for (int i = 0; i < 50 && !t.eof(); ++i) {
            benchmark::DoNotOptimize(t.fieldByName("Klname")->asString());
            t.next();
        }
        t.setFiltered(false);
    }
    memory(state);
}

void BM_RecordCount(benchmark::State &state)
{
    openShop(int(state.range(0)));
    Table t("klient.DB");
    t.open();
    for (auto _ : state) {
        t.refresh();
        benchmark::DoNotOptimize(t.recordCount());
    }
    memory(state);
}

void BM_ScrollScreenful(benchmark::State &state)
{
    // What a grid asks for when the operator drags to the middle of the list.
    openShop(int(state.range(0)));
    Table t("klient.DB");
    t.setIndexName("Klname");
    t.open();
    const int n = t.recordCount();
    Field *name = t.fieldByName("Klname");
    int k = 0;
    for (auto _ : state) {
        const int top = (k++ % 2) ? n / 2 : n - 60;
        for (int r = top; r < top + 40; ++r)
            benchmark::DoNotOptimize(t.displayTextAt(r, name));
    }
    memory(state);
}

} // namespace

#define SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_OpenFirstScreen) SIZES;
BENCHMARK(BM_Last) SIZES;
BENCHMARK(BM_LocatePrefixIgnoringCase) SIZES;
BENCHMARK(BM_FilterFirstScreen) SIZES;
BENCHMARK(BM_RecordCount) SIZES;
BENCHMARK(BM_ScrollScreenful) SIZES;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::close();
    return 0;
}
