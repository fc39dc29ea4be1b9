// The owner's overview of a year on the demo shop of 100 000 clients and 1 000 000 photo
// orders ("kadrix demo --clients 100000 --orders 1000000", sales as many): the figures of the
// year and of the year before read from the file (what opening the overview waits for), the
// pages built, and the pages painted with their charts into a PDF. The shop is made on the first
// run (a few minutes) and kept in $KADRIX_BENCH_DIR.

#include "benchsupport.h"

#include "core/demodata.h"
#include "core/settings.h"
#include "core/store/database.h"
#include "reports/obzor.h"
#include "reports/tobzorlayout.h"

#include <QApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

QDate g_first, g_last; // the demo's last whole year of days

void openShop()
{
    const QString path = benchDir() + "/obzor-shop.sqlite";
    if (!QFileInfo::exists(path)) {
        Database::create(path, "admin", "bench");
        DemoSizes sizes;
        sizes.clients = 100000;
        sizes.orders = 1000000;
        sizes.sales = 1000000;
        fillDemo(sizes);
        Database::close();
    }
    Database::open(path);
    g_last = QDate::fromString(Database::scalar("SELECT MAX(Data) FROM hisfoto").toString(),
                               Qt::ISODate);
    g_first = g_last.addYears(-1).addDays(1);
}

void BM_ObzorYearFigures(benchmark::State &state)
{
    double takings = 0;
    for (auto _ : state) {
        const ObzorFigures year = Obzor::figures(g_first, g_last);
        const ObzorFigures before =
            Obzor::figures(Obzor::yearBefore(g_first), Obzor::yearBefore(g_last));
        takings = year.total.takings() + before.total.takings();
    }
    state.counters["takings"] = takings;
    memory(state);
}

void BM_ObzorYearDocument(benchmark::State &state)
{
    qint64 pages = 0;
    for (auto _ : state)
        pages = TObzorLayout::render(g_first, g_last).pageCount();
    state.counters["pages"] = double(pages);
    memory(state);
}

void BM_ObzorYearPdf(benchmark::State &state)
{
    double kb = 0;
    for (auto _ : state)
        kb = TObzorLayout::render(g_first, g_last).pdf().size() / 1024.0;
    state.counters["pdf_kb"] = kb;
    memory(state);
}

void BM_ObzorMonthFigures(benchmark::State &state)
{
    const QDate first(g_last.year(), g_last.month(), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Obzor::figures(first.addMonths(-1), first.addDays(-1)).total.takings());
}

} // namespace

BENCHMARK(BM_ObzorYearFigures)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ObzorYearDocument)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ObzorYearPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObzorMonthFigures)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the charts are graphics items
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    openShop();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::close();
    return 0;
}
