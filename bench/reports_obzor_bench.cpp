// The owner's overview of a year on the demo shop of 100 000 clients and 1 000 000 photo
// orders ("kadrix demo --clients 100000 --orders 1000000", sales as many): the figures of the
// year and of the year before read from the file (what opening the overview waits for), the
// pages built and painted with their charts into a PDF from figures read once (the drawing),
// and both together (what the screen and `kadrix report TObzor --pdf` do). Run with
// --benchmark_repetitions=5 for medians; the CPU column beside the wall one. The shop is made on
// the first run (a few minutes) and kept in $KADRIX_BENCH_DIR.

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

// What opening the overview of a year waits for before it draws: the year's figures and the
// year before's, read together.
void BM_ObzorYearFigures(benchmark::State &state)
{
    double takings = 0;
    for (auto _ : state) {
        const ObzorPeriods p = Obzor::figuresAndYearBefore(g_first, g_last);
        takings = p.now.total.takings() + p.yearBefore.total.takings();
    }
    state.counters["takings"] = takings;
    memory(state);
}

// The drawing alone: the pages built from figures read once, and painted with their charts
// into a PDF.
void BM_ObzorYearDrawing(benchmark::State &state)
{
    const ObzorPeriods p = Obzor::figuresAndYearBefore(g_first, g_last);
    double kb = 0;
    for (auto _ : state)
        kb = TObzorLayout::build(p.now, p.yearBefore).pdf().size() / 1024.0;
    state.counters["pdf_kb"] = kb;
    memory(state);
}

// What the screen and `kadrix report TObzor --pdf` do: the figures, the pages, the PDF.
void BM_ObzorYearPdf(benchmark::State &state)
{
    double kb = 0;
    for (auto _ : state)
        kb = TObzorLayout::render(g_first, g_last).pdf().size() / 1024.0;
    state.counters["pdf_kb"] = kb;
    memory(state);
}

// The last whole month and the same month a year before.
void BM_ObzorMonthFigures(benchmark::State &state)
{
    const QDate first(g_last.year(), g_last.month(), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Obzor::figuresAndYearBefore(first.addMonths(-1), first.addDays(-1))
                                     .now.total.takings());
}

} // namespace

BENCHMARK(BM_ObzorYearFigures)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ObzorYearDrawing)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ObzorYearPdf)->Unit(benchmark::kMillisecond)->Iterations(5);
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
