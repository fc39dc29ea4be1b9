// What the operator feels at 10 000, 100 000 and 1 000 000 rows, each case timed twice: on the
// first touch (the database just opened, the table object new, nothing cached in the program;
// the file held by the system as a shop's file read from disk is) and in the steady state (the
// same table object, the case repeated). Each case also runs the plain SQLite statements a
// hand-written program would use for the same screen, on the same connection, and prints their
// time (raw_us) and the engine's multiple of it (ratio).
//
// The cases are what a grid asks of its table:
// - SearchKeystroke: locate a name prefix ignoring case in the client list (index Klname),
//   then the row's position for the grid and the screenful around it;
// - JumpToMiddle: the grid asks for the rows in the middle of the client list (a scroll-bar
//   drag), then goes back to the row the screen had (a position, then its key);
// - UnpaidLast: the first Ctrl+End of the photo orders under "Неоплаченные" (oplata=False)
//   on a demo shop of that many orders: the last row, its position, the screenful above it;
// - FilterOffOrderLast: a filter on a column outside the shown index (Kolfilm=5 in the Klname
//   order), then Ctrl+End and the screenful above it.
//
// The client lists are engine-<N>.sqlite (as engine_bench makes them), the shops
// orders-<N>.sqlite (fillDemo with N orders), both kept in $KADRIX_BENCH_DIR.

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/demodata.h"
#include "core/store/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <random>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

const char *const Syllables[] = {"ва", "ло", "ми", "ре", "ко", "ст", "ан", "ов", "ев", "ин",
                                 "ра", "ни", "та", "се", "му", "ды", "жо", "це", "бу", "ши"};

QString clientsPath(int rows)
{
    return QString("%1/engine-%2.sqlite").arg(benchDir()).arg(rows);
}

QString ordersPath(int rows)
{
    return QString("%1/orders-%2.sqlite").arg(benchDir()).arg(rows);
}

void makeClients(const QString &path, int rows)
{
    Database::create(path, "admin", "bench");
    std::mt19937 rng(rows);
    Transaction tx;
    QSqlQuery q(Database::connection());
    q.prepare("INSERT INTO klient (Kodkl, Klname, Dataobsl, Kolfilm, Kolkadr, Free_films, kltype) "
              "VALUES (?, ?, ?, ?, ?, 0, 'S')");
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
        q.exec();
    }
    tx.commit();
    Database::exec("ANALYZE");
    Database::close();
}

void makeOrders(const QString &path, int rows)
{
    Database::create(path, "admin", "bench");
    DemoSizes sizes;
    sizes.clients = qMax(300, rows / 10);
    sizes.orders = rows;
    sizes.sales = 3000;
    sizes.movements = 2000;
    fillDemo(sizes);
    Database::close();
}

// Opens the database anew: a new connection, nothing of the last case cached in it. The file
// is held by the system as a shop's file is (see asReadFromDisk).
void reopen(const QString &path, const std::function<void(const QString &, int)> &make, int rows)
{
    Database::close();
    if (!QFileInfo::exists(path))
        make(path, rows);
    asReadFromDisk(path);
    Database::open(path);
}

double elapsedUs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1000.0;
}

// Runs the engine's and the plain statements' version of a case. firstTouch: the database is
// reopened (untimed) before each, and prepare runs on the fresh table; else prepare runs once.
struct Case
{
    std::function<void()> prepare; // untimed: makes the table object
    std::function<void(int)> engine;
    std::function<void(int)> raw;
    std::function<void()> finish; // untimed: drops the table object
};

void run(benchmark::State &state, const QString &path,
         const std::function<void(const QString &, int)> &make, Case c)
{
    const int rows = int(state.range(0));
    const bool firstTouch = state.range(1) == 0;
    reopen(path, make, rows);
    if (!firstTouch)
        c.prepare();
    double engineUs = 0, rawUs = 0;
    int i = 0, rawRuns = 0;
    for (auto _ : state) {
        if (firstTouch) {
            reopen(path, make, rows);
            c.prepare();
        }
        const double e = elapsedUs([&] { c.engine(i); });
        if (firstTouch) {
            c.finish();
            reopen(path, make, rows);
            rawUs += elapsedUs([&] { c.raw(i); });
            ++rawRuns;
        }
        state.SetIterationTime(e / 1e6);
        engineUs += e;
        ++i;
    }
    c.finish();
    // In the steady state the plain statements repeat in a run of their own, as the engine's
    // did (at most 200 times): run between the engine's repeats, a statement walking a large
    // index would empty the processor's caches the engine's next repeat finds full in a program
    // doing only that.
    for (; !firstTouch && rawRuns < qMin(i, 200); ++rawRuns)
        rawUs += elapsedUs([&] { c.raw(rawRuns); });
    const double rawMean = rawUs / qMax(1, rawRuns);
    state.counters["raw_us"] = rawMean;
    state.counters["ratio"] = rawMean > 0 ? engineUs / qMax(1, i) / rawMean : 0;
    memory(state);
}

// What a grid of 30 visible rows reads after the cursor moved: the row count, the cursor's
// position, and the rows from the current one down (or up, at the end).
void readScreen(Dataset &t, bool above = false)
{
    const int n = t.viewRowCount();
    const int cur = t.viewCurrentRow();
    const int top = above ? qMax(0, cur - 29) : cur;
    const Field *f = t.fieldByName(t.fieldCount() > 1 ? t.field(1)->name() : t.field(0)->name());
    for (int r = top; r < top + 30 && r < n; ++r)
        benchmark::DoNotOptimize(t.displayTextAt(r, f));
}

QString columnsOf(const TableDef &def)
{
    QStringList cols{"rowid"};
    for (const FieldDef &f : def.fields)
        cols << '"' + f.name + '"';
    return cols.join(", ");
}

// Reads every row a plain statement returns, as a program shows them.
int drain(QSqlQuery &q)
{
    int n = 0;
    while (q.next()) {
        benchmark::DoNotOptimize(q.value(1));
        ++n;
    }
    return n;
}

const QStringList Prefixes = {"ва", "ми", "ши", "рек", "жоце", "сти", "було"};

void BM_SearchKeystroke(benchmark::State &state)
{
    const int rows = int(state.range(0));
    std::unique_ptr<Table> t;
    const TableDef &def = *Schema::find("klient");
    const QString fold = Schema::foldColumn(def, "Klname");
    const QString cols = columnsOf(def);
    Case c;
    c.prepare = [&] {
        t = std::make_unique<Table>("klient.DB");
        t->setIndexName("Klname");
        t->open();
    };
    c.finish = [&] { t.reset(); };
    c.engine = [&](int i) {
        benchmark::DoNotOptimize(
            t->locate("Klname", Prefixes[i % Prefixes.size()],
                      LocateOption::CaseInsensitive | LocateOption::PartialKey));
        readScreen(*t);
    };
    c.raw = [&](int i) {
        // The first match by the folded column's index, then the screenful from it.
        const QString p = Prefixes[i % Prefixes.size()];
        QSqlQuery q(Database::connection());
        q.prepare(QString("SELECT %1, \"%2\" FROM klient WHERE \"%2\" >= ? AND \"%2\" < ? "
                          "ORDER BY \"%2\", Klname, rowid LIMIT 1")
                      .arg(cols, fold));
        q.addBindValue(p);
        QString upper = p;
        upper.back() = QChar(upper.back().unicode() + 1);
        q.addBindValue(upper);
        q.exec();
        if (!q.next())
            return;
        const QVariantList key{q.value(q.record().count() - 1), q.value(2), q.value(0)};
        QSqlQuery s(Database::connection());
        s.prepare(QString("SELECT %1 FROM klient WHERE (\"%2\", Klname, rowid) >= (?, ?, ?) "
                          "ORDER BY \"%2\", Klname, rowid LIMIT 30")
                      .arg(cols, fold));
        for (const QVariant &v : key)
            s.addBindValue(v);
        s.exec();
        drain(s);
    };
    run(state, clientsPath(rows), makeClients, c);
}

void BM_JumpToMiddle(benchmark::State &state)
{
    const int rows = int(state.range(0));
    std::unique_ptr<Table> t;
    const TableDef &def = *Schema::find("klient");
    const QString fold = Schema::foldColumn(def, "Klname");
    const QString cols = columnsOf(def);
    QVariant savedKodkl;
    Case c;
    c.prepare = [&] {
        t = std::make_unique<Table>("klient.DB");
        t->setIndexName("Klname");
        t->open();
    };
    c.finish = [&] { t.reset(); };
    c.engine = [&](int i) {
        // The grid drags its scroll bar to the middle and reads what it shows there.
        const int n = t->viewRowCount();
        const int top = (i % 2) ? n / 2 : n / 3;
        const Field *f = t->fieldByName("Klname");
        for (int r = top; r < top + 30; ++r)
            benchmark::DoNotOptimize(t->displayTextAt(r, f));
        // The screen reopens at the client it had: found by its key, shown with its rows.
        if (savedKodkl.isNull()) {
            t->setRecNo(n / 2);
            savedKodkl = t->fieldByName("Kodkl")->value();
        }
        t->locate("Kodkl", savedKodkl);
        readScreen(*t);
    };
    c.raw = [&](int i) {
        const qint64 n = Database::scalar("SELECT COUNT(*) FROM klient").toLongLong();
        const qint64 top = (i % 2) ? n / 2 : n / 3;
        QSqlQuery q(Database::connection());
        q.prepare(QString("SELECT %1 FROM klient ORDER BY \"%2\", Klname, rowid LIMIT 30 OFFSET ?")
                      .arg(cols, fold));
        q.addBindValue(top);
        q.exec();
        drain(q);
    };
    run(state, clientsPath(rows), makeClients, c);
}

void BM_UnpaidLast(benchmark::State &state)
{
    const int rows = int(state.range(0));
    std::unique_ptr<Table> t;
    const QString cols = columnsOf(*Schema::find("hisfoto"));
    Case c;
    c.prepare = [&] {
        t = std::make_unique<Table>("hisfoto.DB");
        t->open();
        t->setFilter("oplata=False");
        t->setFiltered(true);
        readScreen(*t);
    };
    c.finish = [&] { t.reset(); };
    c.engine = [&](int) {
        t->first();
        t->last();
        readScreen(*t, true);
    };
    c.raw = [&](int) {
        QSqlQuery q(Database::connection());
        q.prepare(QString("SELECT %1 FROM hisfoto WHERE Oplata = 0 ORDER BY rowid DESC LIMIT 30")
                      .arg(cols));
        q.exec();
        drain(q);
    };
    run(state, ordersPath(rows), makeOrders, c);
}

void BM_FilterOffOrderLast(benchmark::State &state)
{
    const int rows = int(state.range(0));
    std::unique_ptr<Table> t;
    const TableDef &def = *Schema::find("klient");
    const QString fold = Schema::foldColumn(def, "Klname");
    const QString cols = columnsOf(def);
    Case c;
    c.prepare = [&] {
        t = std::make_unique<Table>("klient.DB");
        t->setIndexName("Klname");
        t->open();
        t->setFilter("Kolfilm=5");
        t->setFiltered(true);
        readScreen(*t);
    };
    c.finish = [&] { t.reset(); };
    c.engine = [&](int) {
        t->first();
        t->last();
        readScreen(*t, true);
    };
    c.raw = [&](int) {
        QSqlQuery q(Database::connection());
        q.prepare(QString("SELECT %1 FROM klient WHERE Kolfilm = 5 "
                          "ORDER BY \"%2\" DESC, Klname DESC, rowid DESC LIMIT 30")
                      .arg(cols, fold));
        q.exec();
        drain(q);
    };
    run(state, clientsPath(rows), makeClients, c);
}

// The engine's open and first screen beside the statement that reads it.
void BM_OpenFirstScreen(benchmark::State &state)
{
    const int rows = int(state.range(0));
    std::unique_ptr<Table> t;
    const TableDef &def = *Schema::find("klient");
    const QString fold = Schema::foldColumn(def, "Klname");
    const QString cols = columnsOf(def);
    Case c;
    c.prepare = [] {};
    c.finish = [&] { t.reset(); };
    c.engine = [&](int) {
        t = std::make_unique<Table>("klient.DB");
        t->setIndexName("Klname");
        t->open();
        readScreen(*t);
        t.reset();
    };
    c.raw = [&](int) {
        QSqlQuery q(Database::connection());
        q.prepare(QString("SELECT %1 FROM klient ORDER BY \"%2\", Klname, rowid LIMIT 30")
                      .arg(cols, fold));
        q.exec();
        drain(q);
    };
    run(state, clientsPath(rows), makeClients, c);
}

} // namespace

// Arguments: rows, then 0 for the first touch, 1 for the steady state.
#define CASES(name)                                                                                \
    BENCHMARK(name)                                                                                \
        ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})                                          \
        ->ArgNames({"rows", "steady"})                                                             \
        ->UseManualTime()                                                                          \
        ->Unit(benchmark::kMicrosecond)
CASES(BM_SearchKeystroke);
CASES(BM_JumpToMiddle);
CASES(BM_UnpaidLast);
CASES(BM_FilterOffOrderLast);
CASES(BM_OpenFirstScreen);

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
