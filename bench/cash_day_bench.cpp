// The day's cash on the demo shop of 1 000 000 photo orders and 1 000 000 sales (the rest as
// `kadrix demo --orders 1000000 --sales 1000000` makes it): the seven queries of the cash
// screen run directly on the file through the SQLite driver (the floor), the same seven through
// the program's query engine (CashDesk::sums, what the screen and the day close compute), the
// cash screen recomputing on a date change (queries, edits and result labels), and the printed
// day close laid out for a day. The day is the shop's busiest payment day; the counters give
// the rows of that day the queries sum over.
//
// The shop is made by fillDemo() once and kept in $KADRIX_BENCH_DIR (default
// /tmp/kadrix-bench) as cash-1000000.sqlite; making it takes about a minute.

#include "cash/cashsums.h"
#include "cash/tfmshowkass.h"
#include "cash/tfmshowkasslayout.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/demodata.h"
#include "core/settings.h"
#include "ui/datepicker.h"

#include <QApplication>
#include <QFileInfo>
#include <QSqlQuery>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

constexpr int Operations = 1000000;

QDate busiestDay;

void openShop()
{
    const QString path = QString("%1/cash-%2.sqlite").arg(benchDir()).arg(Operations);
    if (Database::isOpen() && Database::path() == path)
        return;
    Database::close();
    if (!QFileInfo::exists(path)) {
        Database::create(path, "admin", "bench");
        DemoSizes sizes;
        sizes.orders = Operations;
        sizes.sales = Operations;
        fillDemo(sizes);
        Database::close();
    }
    Database::open(path);
    if (!busiestDay.isValid())
        busiestDay = QDate::fromString(
            Database::scalar("SELECT Dataopl FROM hisfoto WHERE Dataopl IS NOT NULL "
                             "GROUP BY Dataopl ORDER BY COUNT(*) DESC LIMIT 1")
                .toString(),
            Qt::ISODate);
}

void dayCounters(benchmark::State &state)
{
    const QString day = busiestDay.toString(Qt::ISODate);
    state.counters["orders_paid"] =
        Database::scalar("SELECT COUNT(*) FROM hisfoto WHERE Dataopl = ?", {day}).toDouble();
    state.counters["sales_paid"] =
        Database::scalar("SELECT COUNT(*) FROM prosklad WHERE Dataopl = ?", {day}).toDouble();
    memory(state);
}

// The seven statements as the database receives them, prepared and run one after another as
// a plain program would, each summed from its one row.
void BM_SevenQueriesDirect(benchmark::State &state)
{
    openShop();
    QStringList statements;
    for (const CashQueryDef &def : CashDesk::queries()) {
        Query q(def.sql.join('\n'));
        statements << q.preparedSql();
    }
    const QString day = busiestDay.toString(Qt::ISODate);
    double total = 0;
    for (auto _ : state) {
        for (const QString &sql : statements) {
            QSqlQuery q(Database::connection());
            q.setForwardOnly(true);
            q.prepare(sql);
            q.addBindValue(day);
            q.exec();
            if (q.next())
                total += q.value(0).toDouble();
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
    for (auto _ : state) {
        const CashSums s = CashDesk::sums(busiestDay);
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
    bool flip = false;
    for (auto _ : state) {
        screen->DTP->setDate(flip ? busiestDay : busiestDay.addDays(-1));
        flip = !flip;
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
    for (auto _ : state)
        pages += TfmShowKassLayout::render(busiestDay).pageCount();
    benchmark::DoNotOptimize(pages);
    dayCounters(state);
}

} // namespace

BENCHMARK(BM_SevenQueriesDirect)->Unit(benchmark::kMillisecond);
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
