// The move of a shop from the old program's folder of Paradox tables into a new file: a shop
// of N clients and M photo orders, M sales and M stock movements (one goods card per hundred
// movements) beside the small tables of the test fixture, written once with pxlib into
// $KADRIX_BENCH_DIR/paradox-N-M/ and kept there (pxlib writes about 10 000 rows a second).
//
//   build/bench/core_paradoxmigration_bench                      10 000 / 100 000
//   KADRIX_BENCH_PARADOX_SIZES=100000x1000000 build/bench/core_paradoxmigration_bench
//
// Reports the time of the whole move (read, convert, write, index, compare, commit), the rows
// moved and the process's peak memory.

#include "core/clock.h"
#include "core/store/database.h"
#include "core/store/paradoxmigration.h"
#include "benchsupport.h"

#include "../tests/support/paradoxfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace kadrix;

namespace {

// Keeps the schema's own field order, so the values given to put() for the big tables below are
// matched by position: a field added to or moved in the schema means changing those rows too.
QVector<test::ParadoxField> fieldsOf(const QString &table)
{
    QVector<test::ParadoxField> out;
    for (const FieldDef &f : Schema::table(table).fields)
        out << test::paradoxField(f);
    return out;
}

QString shopFolder(int clients, int each)
{
    // The name holds only the two sizes. After a change to the rows generated below, a folder kept
    // from an earlier run is still taken as it is until it is deleted by hand.
    const QString folder = bench::benchDir() + QString("/paradox-%1-%2").arg(clients).arg(each);
    if (QFile::exists(folder + "/complete"))
        return folder;
    // A folder without the marker is left from a run that stopped halfway, so it is thrown away
    // whole and written again.
    QDir(folder).removeRecursively();
    test::ParadoxShop small;
    // These five are written at full size below, so the fixture must not bring its small ones.
    for (const char *big : {"klient", "hisfoto", "prosklad", "hissklad", "sklad"})
        small.remove(big);
    small.write(folder);
    const QDate first(2025, 1, 1);
    // At least one card, because the rows below take i % cards: 100 000 movements give 1000 cards,
    // 50 give 1.
    const int cards = qMax(1, each / 100);
    {
        // Each writer has a block of its own, so it is destroyed before the next one starts and
        // before the marker is made.
        test::ParadoxWriter w(folder + "/sklad.DB", fieldsOf("sklad"), 866, {}, 16);
        for (int i = 0; i < cards; ++i)
            w.put({QString("K%1").arg(i), QString("Товар номер %1").arg(i), "шт", 100, 10.0, 12.5,
                   first, 1250.0});
    }
    {
        test::ParadoxWriter w(folder + "/klient.DB", fieldsOf("klient"), 866, {}, 16);
        for (int i = 1; i <= clients; ++i)
            w.put({i, QString("Клиент Иванов %1").arg(i), first.addDays(i % 365), i % 7 == 0, i % 5,
                   i % 1000, QString("+380 44 %1").arg(i), 0, (i % 3) * 1.25, "S"});
    }
    {
        test::ParadoxWriter w(folder + "/hisfoto.DB", fieldsOf("hisfoto"), 1251, {}, 16);
        for (int i = 0; i < each; ++i) {
            // The dates run through 2025 and start again after 365 rows, all of them before the
            // day main() sets the clock to.
            const QDate d = first.addDays(i % 365);
            // i % clients + 1 stays within the client numbers 1 to N written above, so N must not
            // be 0. Every fourth row has its flag false and the later date null together.
            w.put({i % clients + 1,
                   1,
                   1,
                   20.0 + (i % 50) * 0.35,
                   false,
                   i % 9 == 0,
                   i % 4 != 0,
                   d,
                   QTime(9 + i % 9, i % 60),
                   100 + i,
                   3,
                   0.0,
                   i % 3,
                   24 + i % 3,
                   24,
                   0,
                   0,
                   0,
                   i % 4 != 0 ? QVariant(d) : QVariant(),
                   QTime(18, 0),
                   false});
        }
    }
    {
        test::ParadoxWriter w(folder + "/prosklad.DB", fieldsOf("prosklad"), 1251, {}, 16);
        for (int i = 0; i < each; ++i) {
            const QDate d = first.addDays(i % 365);
            // The numbers go on where the photo orders stop: with 100 000 of each, orders take 100
            // to 100 099 and sales 100 100 to 200 099. Movement i below repeats the number and the
            // card of sale i.
            w.put({i % clients + 1,
                   QString("K%1").arg(i % cards),
                   100 + each + i,
                   false,
                   true,
                   d,
                   QTime(12, i % 60),
                   12.5,
                   1 + i % 3,
                   12.5 * (1 + i % 3),
                   false,
                   1,
                   0.0,
                   d,
                   QTime(12, i % 60),
                   false,
                   {},
                   false});
        }
    }
    {
        test::ParadoxWriter w(folder + "/hissklad.DB", fieldsOf("hissklad"), 1251, {}, 16);
        for (int i = 0; i < each; ++i)
            w.put({100 + each + i, QString("K%1").arg(i % cards), 1 + i % 5, 1 + i % 3, 12.5,
                   first.addDays(i % 365), QTime(12, i % 60), 1, 1});
    }
    // Must stay last: the empty file tells the next run that every table before it was written.
    QFile(folder + "/complete").open(QIODevice::WriteOnly);
    return folder;
}

void BM_MoveFolderIntoFile(benchmark::State &state)
{
    const int clients = int(state.range(0)), each = int(state.range(1));
    const QString folder = shopFolder(clients, each);
    const QString target = bench::benchDir() + "/paradox-moved.sqlite";
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The target of an earlier iteration or a broken run is removed outside the timing.
        QFile::remove(target);
        state.ResumeTiming();
        ParadoxMigration::Options o;
        o.folder = folder;
        o.target = target;
        o.adminName = "boss";
        o.adminPassword = "newsecret1";
        // Each call overwrites the figure, so the counter shows the last one reported.
        o.progress = [&](qint64 done, qint64) { rows = done; };
        const ParadoxMigration::Result r = ParadoxMigration::run(o);
        if (!r.agreed) {
            state.SkipWithError("the move was refused");
            break;
        }
    }
    state.counters["rows"] = double(rows);
    // The peak belongs to the process: it takes in the writing of the folder, if this run made it,
    // and the sizes run before this one.
    state.counters["peak_MB"] = bench::peakMb();
    QFile::remove(target);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    QList<QPair<int, int>> sizes = {{10'000, 100'000}};
    const QString asked = qEnvironmentVariable("KADRIX_BENCH_PARADOX_SIZES");
    // The variable replaces the default size: "1000x5000,2000x9000" gives two cases. A part that
    // is missing or not a number reads as 0.
    if (!asked.isEmpty()) {
        sizes.clear();
        for (const QString &size : asked.split(',', Qt::SkipEmptyParts))
            sizes << qMakePair(size.section('x', 0, 0).toInt(), size.section('x', 1, 1).toInt());
    }
    // The sizes are known only at run time, so the cases are registered here, before the run, and
    // not by the BENCHMARK macro. The pair arrives as range(0) and range(1).
    for (const auto &[clients, each] : sizes)
        benchmark::RegisterBenchmark("BM_MoveFolderIntoFile", BM_MoveFolderIntoFile)
            ->Args({clients, each})
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::close();
    return 0;
}
