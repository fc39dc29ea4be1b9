// What the operation journal costs: one row appended inside an operation's transaction beside
// the sale it belongs to (the sale's own cost includes its row), and the journal screen's
// query of one month with its totals and first screenful, over journals of 50 000 and
// 5 000 000 rows (compare the sizes; pass --benchmark_filter to run one). A journal made by an
// older version is brought up to date when it is opened.
//
// The journals are made once and kept in $KADRIX_BENCH_DIR (default /tmp/kadrix-bench) as
// journal-<N>.sqlite: N rows spread evenly over two years up to 2026-03-15, every kind.

#include "clients/sale.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/journal/journal.h"
#include "core/journal/journalfilter.h"
#include "core/sessionstate.h"

#include <QApplication>
#include <QFileInfo>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

const QDate Today(2026, 3, 15);

void openJournal(int rows)
{
    const QString path = QString("%1/journal-%2.sqlite").arg(benchDir()).arg(rows);
    if (Database::isOpen() && Database::path() == path)
        return;
    Database::close();
    if (!QFileInfo::exists(path)) {
        Database::create(path, "admin", "bench", [rows] {
            const QStringList kinds = Journal::kinds();
            const QDateTime start(Today.addYears(-2), QTime(8, 0));
            const qint64 span = start.secsTo(QDateTime(Today, QTime(20, 0)));
            constexpr int Batch = 10000;
            for (int done = 0; done < rows;) {
                Transaction t;
                for (int i = 0; i < Batch && done < rows; ++i, ++done) {
                    Clock::set(start.addSecs(span * done / rows));
                    Journal::appendAs(1 + done % 5, QString("user%1").arg(done % 5), 1,
                                      kinds[done % kinds.size()], done, done % 1000 * 0.5,
                                      QString("Операция %1 клиента %2").arg(done).arg(done % 997));
                }
                t.commit();
            }
            Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Summa) "
                           "VALUES ('B1', 'Альбом', 'шт', 100000000, 1, 10, 1000000000)");
            Database::exec("INSERT INTO klient (Kodkl, Klname, Kolfilm, Kolkadr, Free_films, "
                           "kltype) VALUES (1, 'Иванов', 0, 0, 0, 'S')");
        });
        Database::close();
    }
    Database::open(path);
    Clock::set(QDateTime(Today, QTime(12, 0)));
    SessionState::current().signedIn = true;
    SessionState::current().UserId = 1;
    SessionState::current().LoginName = "admin";
    SessionState::current().Kodfil = 1;
}

// A sale as the sale screen stores it, its journal row included.
void BM_SaveSale(benchmark::State &state)
{
    openJournal(int(state.range(0)));
    SaleInput in;
    in.kodkl = 1;
    in.kart = "B1";
    in.kol = 1;
    in.kbonus = 1;
    in.opened = QTime(11, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(RecordSale(in).ko);
}

// The journal row alone, as an operation appends it inside its open transaction (the commit
// is the operation's and counted there).
void BM_JournalAppendInOperation(benchmark::State &state)
{
    openJournal(int(state.range(0)));
    Transaction t; // rolled back at the end: the journal stays as it was made
    for (auto _ : state)
        Journal::append(Journal::Sale, 1, 10, "Продажа B1 × 1, клиент 1");
}

// The journal screen's month: the rows newest first (a screenful read), their count and sum;
// all rows (0), one kind (1), or a text search (2).
void BM_JournalMonth(benchmark::State &state)
{
    openJournal(int(state.range(0)));
    JournalFilter f;
    f.from = QDate(2026, 2, 1);
    f.to = QDate(2026, 2, 28);
    if (state.range(1) == 1)
        f.kind = Journal::Sale;
    if (state.range(1) == 2)
        f.search = "КЛИЕНТА 99";
    for (auto _ : state) {
        Query q;
        q.setSql(f.listSql());
        const QVariantList values = f.values();
        for (int i = 0; i < values.size(); ++i)
            q.setParam(QString("p%1").arg(i), values[i]);
        q.open();
        int read = 0;
        for (q.first(); !q.eof() && read < 30; q.next())
            ++read;
        benchmark::DoNotOptimize(f.totals().rows);
        q.close();
    }
    memory(state);
}

} // namespace

BENCHMARK(BM_SaveSale)->Arg(50000)->Arg(5000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournalAppendInOperation)->Arg(50000)->Arg(5000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournalMonth)
    ->Args({50000, 0})
    ->Args({5000000, 0})
    ->Args({50000, 1})
    ->Args({5000000, 1})
    ->Args({50000, 2})
    ->Args({5000000, 2})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::close();
    return 0;
}
