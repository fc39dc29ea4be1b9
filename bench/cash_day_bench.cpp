// The day's cash on a demo shop of N photo orders and N sales (the rest as `kadrix demo
// --orders N --sales N` makes it; N from $KADRIX_BENCH_OPERATIONS, default 1 000 000): the
// seven statements written by hand to read each day through its date index (the best plan the
// file can run: the floor), the seven queries of the cash screen through the program's query
// engine on the plans its planner's figures give (CashDesk::sums, what the screen and the day
// close compute), the cash screen recomputing on a date change (queries, edits and result
// labels), and the printed day close laid out for a day. Each case walks the days of the year,
// a new day at every step, as an operator paging through the days does (its pages are in the
// system's cache after the first year's walk); the counters give the rows of the busiest day.
//
// The shop is made by fillDemo() once and kept in $KADRIX_BENCH_DIR (default
// /tmp/kadrix-bench) as cash-N.sqlite; making it takes about a minute at a million.
// KADRIX_BENCH_SHOP=FILE runs on a shop made elsewhere instead (`kadrix demo` with clients,
// orders, sales and waybill lines of its own; only read).

#include "cash/cashsums.h"
#include "cash/tfmshowkass.h"
#include "cash/tfmshowkasslayout.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/demodata.h"
#include "core/settings.h"
#include "ui/datepicker.h"

#include <QApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

const int Operations = qEnvironmentVariableIsSet("KADRIX_BENCH_OPERATIONS")
                           ? qEnvironmentVariableIntValue("KADRIX_BENCH_OPERATIONS")
                           : 1000000;

QDate busiestDay;
QList<QDate> days; // the shop's days with payments, in order

// The next day of the walk.
QDate nextDay(int &i)
{
    return days[i++ % days.size()];
}

void openShop()
{
    const QString path = benchShop(QString("%1/cash-%2.sqlite").arg(benchDir()).arg(Operations));
    if (Database::isOpen() && Database::path() == path)
        return;
    Database::close();
    if (!QFileInfo::exists(path)) {
        // As `kadrix demo` makes it (the planner's figures gathered once it is filled).
        DemoSizes sizes;
        sizes.orders = Operations;
        sizes.sales = Operations;
        Database::create(path, "admin", "bench", [&] { fillDemo(sizes); });
        Database::close();
    }
    Database::open(path);
    if (!busiestDay.isValid())
        busiestDay = QDate::fromString(
            Database::scalar("SELECT Dataopl FROM hisfoto WHERE Dataopl IS NOT NULL "
                             "GROUP BY Dataopl ORDER BY COUNT(*) DESC LIMIT 1")
                .toString(),
            Qt::ISODate);
    if (days.isEmpty())
        Database::read("SELECT DISTINCT Dataopl FROM hisfoto WHERE Dataopl IS NOT NULL ORDER BY 1",
                       {}, [](const QSqlQuery &q) {
                           days << QDate::fromString(q.value(0).toString(), Qt::ISODate);
                       });
}

// The seven sums with each table read through the index of the day's date that holds the
// summed columns too (the return's day through its date index), as someone who knows the
// indexes writes them: the best plan the file can run for the day.
const QStringList BestPlan = {
    "SELECT SUM(Cena) FROM hisfoto INDEXED BY hisfoto_paid_sums WHERE Dataopl = ? AND "
    "Oplata = 1 AND Beznal = 0 AND Free = 0 AND Realis = 0",
    "SELECT SUM(Summa) FROM prosklad INDEXED BY prosklad_paid_sums WHERE Dataopl = ? AND "
    "Oplata = 1 AND Realis = 0 AND Beznal = 0 AND Podarok = 0",
    "SELECT SUM(Summa) FROM rasxkass INDEXED BY rasxkass_by_data WHERE Data = ?",
    "SELECT SUM(Avans) FROM hisfoto INDEXED BY hisfoto_day_sums WHERE Data = ? AND Beznal = 0 "
    "AND Free = 0 AND Realis = 0",
    "SELECT SUM(Avans) FROM prosklad INDEXED BY prosklad_day_sums WHERE Data = ? AND Beznal = 0 "
    "AND Realis = 0 AND Podarok = 0",
    "SELECT SUM(Summa) FROM prosklad INDEXED BY prosklad_by_databack WHERE Databack = ? AND "
    "Back = 1 AND Podarok = 0 AND Beznal = 0 AND Realis = 0",
    "SELECT SUM(Summa) FROM prosklad INDEXED BY prosklad_by_databack WHERE Databack = ?1 AND "
    "Dataopl = ?1 AND Oplata = 1 AND Realis = 0 AND Beznal = 0 AND Podarok = 0",
};

void dayCounters(benchmark::State &state)
{
    const QString day = busiestDay.toString(Qt::ISODate);
    state.counters["orders_paid"] =
        Database::scalar("SELECT COUNT(*) FROM hisfoto WHERE Dataopl = ?", {day}).toDouble();
    state.counters["sales_paid"] =
        Database::scalar("SELECT COUNT(*) FROM prosklad WHERE Dataopl = ?", {day}).toDouble();
    memory(state);
}

// The floor: the seven statements of the best plan, prepared once and run for each day.
void BM_SevenQueriesBestPlan(benchmark::State &state)
{
    openShop();
    std::vector<QSqlQuery> queries;
    for (const QString &sql : BestPlan) {
        QSqlQuery q(Database::connection());
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            state.SkipWithError(q.lastError().text().toStdString().c_str());
            return;
        }
        queries.push_back(q);
    }
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        const QString day = nextDay(i).toString(Qt::ISODate);
        for (QSqlQuery &q : queries) {
            q.bindValue(0, day);
            q.exec();
            if (q.next())
                total += q.value(0).toDouble();
            q.finish();
        }
    }
    benchmark::DoNotOptimize(total);
    dayCounters(state);
}

// The day's seven sums and two results through the query engine.
void BM_CashDeskSums(benchmark::State &state)
{
    openShop();
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        const CashSums s = CashDesk::sums(nextDay(i));
        total += s.gross() + s.cash();
    }
    benchmark::DoNotOptimize(total);
    dayCounters(state);
}

// The cash screen after the operator picks another day: seven queries, six edits, two labels.
void BM_ScreenDateChange(benchmark::State &state)
{
    openShop();
    auto screen = std::make_unique<TfmShowKass>();
    screen->show();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        screen->DTP->setDate(nextDay(i));
        QApplication::processEvents();
    }
    screen->close();
    dayCounters(state);
}

// The day close laid out (sums, expenses, one page), without writing the PDF.
void BM_DayCloseLayout(benchmark::State &state)
{
    openShop();
    int pages = 0;
    int i = 0;
    for (auto _ : state)
        pages += TfmShowKassLayout::render(nextDay(i)).pageCount();
    benchmark::DoNotOptimize(pages);
    dayCounters(state);
}

} // namespace

BENCHMARK(BM_SevenQueriesBestPlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CashDeskSums)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenDateChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayCloseLayout)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::close();
    return 0;
}
