// The client workspace on a small shop (1 000 clients, 10 000 photo orders, 10 000 sales) and
// on a shop grown for years (100 000 clients, 1 000 000 orders, 1 000 000 sales): opening the
// screen, typing a search prefix, switching the filter of the lower lists, ticking the client
// filter, and scrolling the photo-order or the sale list to its end. Each case includes the
// painting of the grids it changes, offscreen. Compare the two sizes of each case. Each
// operator's action comes after a turn of the event loop (untimed), as it does in the program:
// the store is asked for other workstations' changes once per action
// (Database::noticeOtherWriters).
//
// The shops are made by fillDemo() once and kept in $KADRIX_BENCH_DIR (default
// /tmp/kadrix-bench) as clients-<N>.sqlite; run one size per process to compare memory
// (rss_mb, peak_mb). The same on a PostgreSQL server, to compare the two stores:
//     KADRIX_BENCH_STORE=server scripts/with-postgres build/bench/clients_workspace_bench

#include "clients/tfmklient.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/demodata.h"
#include "core/store/migration.h"
#include "core/store/serveraddress.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "ui/dbgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

// The shop on a server: KADRIX_BENCH_STORE=server puts each shop on the server whose database
// KADRIX_TEST_POSTGRES_URL names (scripts/with-postgres starts one), in a database of its own
// copied there from the file by the migration, once for the server's life.
QString onServer(const QString &file, int clients)
{
    ServerAddress server = ServerAddress::parse(qEnvironmentVariable("KADRIX_TEST_POSTGRES_URL"));
    QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "bench-admin");
    admin.setHostName(server.host);
    admin.setPort(server.port > 0 ? server.port : 5432);
    admin.setDatabaseName(server.name);
    admin.setUserName(server.user);
    if (!admin.open())
        qFatal("%s", qPrintable(admin.lastError().text()));
    ServerAddress shop = server;
    shop.name = QString("kadrix_bench_clients_%1").arg(clients);
    QSqlQuery q(admin);
    q.exec(QString("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(shop.name));
    const bool there = q.next();
    if (!there)
        q.exec("CREATE DATABASE " + shop.name);
    q = QSqlQuery();
    admin.close();
    admin = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench-admin");
    if (!there && !Migration::copyToServer(file, shop.toString()).agreed)
        qFatal("the copy of %s on the server disagrees", qPrintable(file));
    return shop.toString();
}

// Orders and sales grow with the clients: ten of each per client.
void openShop(int clients)
{
    const QString file = QString("%1/clients-%2.sqlite").arg(benchDir()).arg(clients);
    const bool server = qEnvironmentVariable("KADRIX_BENCH_STORE") == "server";
    if (Database::isOpen() &&
        Database::path().contains(server ? QString("clients_%1?").arg(clients) : file))
        return;
    Database::close();
    if (!QFileInfo::exists(file)) {
        Database::create(file, "admin", "bench");
        DemoSizes sizes;
        sizes.clients = clients;
        sizes.orders = clients * 10;
        sizes.sales = clients * 10;
        sizes.movements = clients * 2;
        fillDemo(sizes);
        Database::close();
    }
    Database::open(server ? onServer(file, clients) : file);
}

// One workspace per shop, as the program has one for its run.
struct Workspace
{
    std::unique_ptr<TfmKlient> screen;
    int clients = 0;

    TfmKlient *get(int size)
    {
        if (!screen || clients != size) {
            screen.reset();
            openShop(size);
            screen = std::make_unique<TfmKlient>();
            screen->resize(1280, 900);
            clients = size;
        }
        return screen.get();
    }
};
Workspace workspace;

template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qFatal("no %s", name);
    return c;
}

// Paints what the operator sees of the grids (the hidden tab is painted when it is chosen).
void paint(TfmKlient *w)
{
    for (const char *name : {"DBGrid1", "DBGrid2", "DBGrid3"}) {
        auto *grid = child<DBGrid>(w, name);
        if (grid->isVisible())
            grid->viewport()->repaint();
    }
}

void open(TfmKlient *w)
{
    if (!w->isVisible()) {
        w->show();
        QApplication::processEvents();
    }
}

void key(QWidget *target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(target, &release);
}

// The event loop turns between two actions of the operator (not timed).
void nextAction(benchmark::State &state)
{
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
}

void resetFilters(TfmKlient *w)
{
    auto *box = child<QCheckBox>(w, "CheckBox1");
    if (box->isChecked())
        box->click();
    w->TFoto()->setFiltered(false);
    w->TProd()->setFiltered(false);
}

void BM_OpenWorkspace(benchmark::State &state)
{
    TfmKlient *w = workspace.get(int(state.range(0)));
    if (w->isVisible())
        w->done(0);
    for (auto _ : state) {
        w->show(); // opens the three tables
        paint(w);
        state.PauseTiming();
        w->done(0); // closes them
        QApplication::processEvents();
        state.ResumeTiming();
    }
    memory(state);
}

// Opening again after the operator left both lists at their last rows and the client list
// at a client in the middle: the screen goes back to the rows it had.
void BM_OpenWorkspaceAtTheEnd(benchmark::State &state)
{
    TfmKlient *w = workspace.get(int(state.range(0)));
    open(w);
    resetFilters(w);
    w->TKlient()->setRecNo(w->TKlient()->recordCount() / 2);
    w->TFoto()->last();
    w->TProd()->last();
    w->done(0);
    for (auto _ : state) {
        w->show();
        paint(w);
        state.PauseTiming();
        w->done(0);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    memory(state);
}

void BM_SearchPrefix(benchmark::State &state)
{
    TfmKlient *w = workspace.get(int(state.range(0)));
    open(w);
    // Prefixes of names spread over the list, typed letter by letter in lower case.
    QStringList prefixes;
    Table *klient = w->TKlient();
    const int n = klient->recordCount();
    for (int k = 1; k <= 5; ++k) {
        klient->setRecNo(n * k / 6);
        prefixes << klient->fieldByName("Klname")->asString().left(3).toLower();
    }
    auto *edit = child<QLineEdit>(w, "Edit1");
    int i = 0;
    for (auto _ : state) {
        const QString prefix = prefixes[i++ % prefixes.size()];
        for (int len = 1; len <= prefix.size(); ++len) {
            nextAction(state);
            edit->setText(prefix.left(len));
            paint(w);
        }
    }
    memory(state);
}

void BM_SwitchFilter(benchmark::State &state)
{
    TfmKlient *w = workspace.get(int(state.range(0)));
    open(w);
    resetFilters(w);
    auto *cb = child<QComboBox>(w, "CBFilter");
    const int items[] = {1, 9, 2, 5, 0};
    int i = 0;
    for (auto _ : state) {
        const int item = items[i++ % 5];
        nextAction(state);
        cb->setCurrentIndex(item);
        Q_EMIT cb->activated(item);
        paint(w);
    }
    memory(state);
}

void BM_ClientFilter(benchmark::State &state)
{
    TfmKlient *w = workspace.get(int(state.range(0)));
    open(w);
    resetFilters(w);
    Table *klient = w->TKlient();
    klient->setRecNo(klient->recordCount() / 3);
    auto *cb = child<QComboBox>(w, "CBFilter");
    cb->setCurrentIndex(9); // "Неоплаченные"
    auto *box = child<QCheckBox>(w, "CheckBox1");
    for (auto _ : state) {
        box->click(); // ticks: the lists show the client's unpaid rows
        paint(w);
        state.PauseTiming();
        QApplication::processEvents();
        box->click(); // unticks: the unpaid rows of every client, measured by BM_SwitchFilter
        paint(w);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    resetFilters(w);
    memory(state);
}

void scrollToEnd(benchmark::State &state, int tab, const char *gridName)
{
    TfmKlient *w = workspace.get(int(state.range(0)));
    open(w);
    resetFilters(w);
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(tab);
    QApplication::processEvents();
    auto *grid = child<DBGrid>(w, gridName);
    grid->setFocus();
    for (auto _ : state) {
        state.PauseTiming();
        key(grid, Qt::Key_Home, Qt::ControlModifier);
        paint(w);
        QApplication::processEvents();
        state.ResumeTiming();
        key(grid, Qt::Key_End, Qt::ControlModifier);
        paint(w);
    }
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    memory(state);
}

void BM_ScrollPhotosToEnd(benchmark::State &state)
{
    scrollToEnd(state, 0, "DBGrid2");
}

void BM_ScrollSalesToEnd(benchmark::State &state)
{
    scrollToEnd(state, 1, "DBGrid3");
}

// The same end reached under a filter ("Неоплаченные"), as the operator looks for the latest
// unpaid order.
void BM_ScrollFilteredPhotosToEnd(benchmark::State &state)
{
    TfmKlient *w = workspace.get(int(state.range(0)));
    open(w);
    resetFilters(w);
    auto *cb = child<QComboBox>(w, "CBFilter");
    cb->setCurrentIndex(9);
    Q_EMIT cb->activated(9);
    auto *grid = child<DBGrid>(w, "DBGrid2");
    grid->setFocus();
    for (auto _ : state) {
        state.PauseTiming();
        key(grid, Qt::Key_Home, Qt::ControlModifier);
        paint(w);
        QApplication::processEvents();
        state.ResumeTiming();
        key(grid, Qt::Key_End, Qt::ControlModifier);
        paint(w);
    }
    resetFilters(w);
    memory(state);
}

} // namespace

#define SIZES ->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_OpenWorkspace) SIZES;
BENCHMARK(BM_OpenWorkspaceAtTheEnd) SIZES;
BENCHMARK(BM_SearchPrefix) SIZES;
BENCHMARK(BM_SwitchFilter) SIZES;
BENCHMARK(BM_ClientFilter) SIZES;
BENCHMARK(BM_ScrollPhotosToEnd) SIZES;
BENCHMARK(BM_ScrollSalesToEnd) SIZES;
BENCHMARK(BM_ScrollFilteredPhotosToEnd) SIZES;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    SessionState &session = SessionState::current();
    session.LoginName = "admin";
    session.UserType = "A";
    session.UserId = 1;
    session.Kodfil = 1;
    session.signedIn = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    workspace.screen.reset();
    Database::close();
    return 0;
}
