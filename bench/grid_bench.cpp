// The data grid over a client table of 10 000 and of 1 000 000 rows: open the table under a
// grid of 40 visible rows and paint it, then scroll to the last row and paint again (the
// scroll bar dragged to the end, and Ctrl+End, which moves the cursor there). The grid asks
// the table only for the rows on screen, so both sizes should cost about the same. The
// generated databases are kept in $KADRIX_BENCH_DIR (default /tmp/kadrix-bench).
//
// A click on a column's title sorts the list: the first screenful in the new order is read
// through the column's index, so it too should cost about the same at both sizes.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/grid_bench

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/settings.h"
#include "ui/dbgrid.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSqlQuery>
#include <QMouseEvent>

#include <malloc.h>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

// A database whose klient.DB holds the given number of rows, filled once with bound SQL in
// one transaction.
void openClients(int rows)
{
    const QString path = QString("%1/grid-%2.sqlite").arg(benchDir()).arg(rows);
    if (Database::isOpen() && Database::path() == path)
        return;
    Database::close();
    if (QFileInfo::exists(path)) {
        Database::open(path);
        return;
    }
    Database::create(path, "admin", "bench");
    Transaction tx;
    QSqlQuery q(Database::connection());
    // The folded copy is written with the row, as the table engine writes it.
    q.prepare("INSERT INTO klient (Kodkl, Klname, Dataobsl, Vip, Kolfilm, Kolkadr, Telephone, "
              "Predopl, kltype, Klname_fold) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'S', ?)");
    for (int i = 1; i <= rows; ++i) {
        q.addBindValue(i);
        q.addBindValue(QString("Клиент %1").arg(i));
        q.addBindValue("2026-01-01");
        q.addBindValue(i % 7 == 0 ? 1 : 0);
        q.addBindValue(i % 13);
        q.addBindValue(i % 500);
        q.addBindValue(QString("+38 050 %1").arg(i, 7, 10, QLatin1Char('0')));
        q.addBindValue((i % 1000) / 4.0);
        q.addBindValue(foldCase(QString("Клиент %1").arg(i)));
        if (!q.exec())
            throw std::runtime_error("cannot fill klient");
    }
    tx.commit();
}

struct GridOnClients
{
    Table table{"klient.DB"};
    DBGrid grid;

    GridOnClients()
    {
        grid.setDataset(&table);
        grid.addColumn("Kodkl", "Код");
        grid.addColumn("Klname", "Клиент");
        grid.addColumn("Vip", "VIP");
        grid.addColumn("Kolfilm", "Плёнки");
        grid.addColumn("Telephone", "Телефон");
        grid.addColumn("Predopl", "Предоплата")->setDisplayFormat("###0.00");
        grid.resize(900, 40 * 22 + 40);
        grid.show();
    }
};

void openAndScrollToTheEnd(benchmark::State &state)
{
    openClients(int(state.range(0)));
    for (auto _ : state) {
        GridOnClients g;
        g.table.open();
        g.grid.viewport()->repaint();
        QScrollBar *bar = g.grid.verticalScrollBar();
        bar->setValue(bar->maximum());
        g.grid.viewport()->repaint();
        benchmark::DoNotOptimize(g.grid.cellText(g.grid.rowCount() - 1, 1));
    }
    state.counters["rows"] = double(state.range(0));
}

void openAndGoToTheLastRow(benchmark::State &state)
{
    openClients(int(state.range(0)));
    for (auto _ : state) {
        GridOnClients g;
        g.table.open();
        g.grid.viewport()->repaint();
        g.grid.setFocus();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(&g.grid, &end);
        g.grid.viewport()->repaint();
        benchmark::DoNotOptimize(g.grid.currentRow());
    }
    state.counters["rows"] = double(state.range(0));
}

// Memory the process has allocated now, in MB: the rows a grid keeps live here (the database's
// file, mapped, would count in the resident size as its pages are read, whatever is kept).
double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024 * 1024);
}

// Scrolling through the whole list, a screenful at a time at 400 places from its start to its
// end (each painted): the grid keeps only the blocks around what it shows, so the memory allocated
// after a walk is what it was before it.
void scrollThroughTheList(benchmark::State &state)
{
    openClients(int(state.range(0)));
    double grown = 0;
    for (auto _ : state) {
        GridOnClients g;
        g.table.open();
        g.grid.viewport()->repaint();
        QScrollBar *bar = g.grid.verticalScrollBar();
        // The first walk settles what any walk needs (the statements, the row headers).
        for (int pass = 0; pass < 2; ++pass) {
            const double before = heapMb();
            for (int i = 0; i <= 400; ++i) {
                bar->setValue(int(qint64(bar->maximum()) * i / 400));
                g.grid.viewport()->repaint();
            }
            grown = heapMb() - before;
        }
        benchmark::DoNotOptimize(g.grid.cellText(g.grid.topRow(), 1));
    }
    state.counters["rows"] = double(state.range(0));
    state.counters["heap_growth_mb"] = grown;
}

// A click on a column's title, as the operator clicks it (a mouse click on the header), until
// the first screenful in the new order is painted; each click reverses the last one's order.
// Column 0 Kodkl (the key's index), 1 Klname (the name's folded index), 2 Kolfilm (no index:
// every row is read and the first screenful sorted out of them).
void clickATitleToSort(benchmark::State &state)
{
    openClients(int(state.range(0)));
    GridOnClients g;
    g.table.open();
    g.grid.viewport()->repaint();
    const char *fields[] = {"Kodkl", "Klname", "Kolfilm"};
    int column = -1;
    for (int c = 0; c < g.grid.columnCount(); ++c)
        if (g.grid.column(c)->fieldName() == fields[state.range(1)])
            column = c;
    QHeaderView *titles = g.grid.horizontalHeader();
    const QPoint at(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                    titles->height() / 2);
    for (auto _ : state) {
        // A click as the window system delivers it: a press and a release at one place.
        const QPointF global = titles->viewport()->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(titles->viewport(), &press);
        QApplication::sendEvent(titles->viewport(), &release);
        g.grid.viewport()->repaint();
        benchmark::DoNotOptimize(g.grid.cellText(g.grid.topRow(), 1));
    }
    state.counters["rows"] = double(state.range(0));
    // What the last click showed: the order and the first row's key.
    state.SetLabel(
        QString("%1%2 first %3")
            .arg(g.table.sortDescending() ? "-" : "+", g.table.sortField(), g.grid.cellText(0, 0))
            .toStdString());
}

BENCHMARK(openAndScrollToTheEnd)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(openAndGoToTheLastRow)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(scrollThroughTheList)
    ->Arg(10000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(clickATitleToSort)
    ->ArgsProduct({{10000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(clickATitleToSort)
    ->ArgsProduct({{10000, 1000000}, {2}})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::close();
    return 0;
}
