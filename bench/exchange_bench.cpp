// The exchange with the accounting system beside shapelib and SQLite alone:
// - `kadrix import` of a delivery of 100 000 lines, run as the command line runs it (its
//   settings file, its locale from that file, the database opened and closed), beside the raw
//   work: shapelib reading the file's five columns and SQLite inserting the lines into the
//   buffer and staging tables through prepared statements in one transaction;
// - exporting a year of a large shop (demo: 100 000 clients, 1 000 000 orders, 1 000 000 sales,
//   1 000 000 waybill lines) beside writing the same number of rows of the same columns with
//   shapelib.
// The shop is made by fillDemo() once and kept in $KADRIX_BENCH_DIR as exchange-shop.sqlite.

#include "app/commandline.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/dbf/dbffile.h"
#include "core/demodata.h"
#include "core/settings.h"
#include "exchange/exchange.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <sqlite3.h>

#include <iostream>
#include <sstream>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

QString deliveryFile(int lines)
{
    const QString path = QString("%1/delivery-%2.dbf").arg(benchDir()).arg(lines);
    if (!QFileInfo::exists(path)) {
        const QString tpl = benchDir() + "/delivery-template.dbf";
        DbfFile::create(tpl, {{"KOD", 'C', 10, 0},
                              {"NAME", 'C', 50, 0},
                              {"EDIZM", 'C', 10, 0},
                              {"KOL", 'N', 10, 0},
                              {"CENA", 'N', 12, 2}});
        int i = 0;
        DbfFile::writeLike(tpl, path, [&](DbfFile::Row &row) {
            if (i >= lines)
                return false;
            row = {QString("K%1").arg(i), QString("Товар номер %1").arg(i), QString("шт"),
                   (i % 50) + 1, (i % 1000) / 10.0 + 1};
            ++i;
            return true;
        });
    }
    return path;
}

// An empty shop of its own for the import, and the settings file the command reads (with the
// shop's locale in it, as a workstation's settings have).
struct ImportShop
{
    QTemporaryDir dir;
    QString database = dir.filePath("import.sqlite");
    QString settings = dir.filePath("kadrix.ini");
    ImportShop()
    {
        QFile ini(settings);
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[locale]\nname=ru_RU\n");
        ini.close();
        Database::create(database, "admin", "bench-password");
        Database::close();
    }
};

ImportShop &importShop()
{
    static ImportShop shop;
    return shop;
}

int runCommand(const QStringList &args)
{
    std::vector<QByteArray> bytes{"kadrix"};
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::ostringstream out;
    std::streambuf *saved = std::cout.rdbuf(out.rdbuf());
    const int rc = runCommandLine(int(argv.size() - 1), argv.data());
    std::cout.rdbuf(saved);
    return rc;
}

// What `kadrix --settings FILE import --database PATH --file DBF` does, in this process: the
// process's own locale override is lifted, so the locale comes from the settings file as the
// command finds it.
void BM_ImportCommand(benchmark::State &state)
{
    const QString file = deliveryFile(int(state.range(0)));
    ImportShop &shop = importShop();
    Database::close();
    Settings::resetOverrides();
    for (auto _ : state)
        if (runCommand({"--settings", shop.settings, "import", "--database", shop.database,
                        "--file", file}) != 0)
            state.SkipWithError("import failed");
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    memory(state);
}
BENCHMARK(BM_ImportCommand)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same lines into the same tables with the libraries alone: shapelib reads the five
// columns, SQLite (the file's own WAL mode and full synchronous commits) empties both tables
// and inserts each line into the buffer and the staging table through prepared statements, in
// one transaction.
void BM_RawInsertDelivery(benchmark::State &state)
{
    const QByteArray file = QFile::encodeName(deliveryFile(int(state.range(0))));
    ImportShop &shop = importShop();
    Database::close();
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(shop.database).constData(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        DBFHandle h = DBFOpen(file.constData(), "rb");
        sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM input; DELETE FROM insklad", nullptr,
                     nullptr, nullptr);
        sqlite3_stmt *in = nullptr, *staged = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO input (Kod, Name, Edizm, Kol, Cena, Sessionid) "
                           "VALUES (?, ?, ?, ?, ?, -1)",
                           -1, &in, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO insklad (Ko, Kart, Tovar, Koper, Edizm, Kol, Cena, Data, "
                           "Time, Userid, Kfil, Sessionid) VALUES (999, ?, ?, 1, ?, ?, ?, "
                           "'2026-03-15', '10:00:00', 1, 1, -1)",
                           -1, &staged, nullptr);
        const int n = DBFGetRecordCount(h);
        for (int r = 0; r < n; ++r) {
            for (sqlite3_stmt *st : {in, staged}) {
                for (int c = 0; c < 3; ++c)
                    sqlite3_bind_text(st, c + 1, DBFReadStringAttribute(h, r, c), -1,
                                      SQLITE_TRANSIENT);
                sqlite3_bind_int(st, 4, DBFReadIntegerAttribute(h, r, 3));
                sqlite3_bind_double(st, 5, DBFReadDoubleAttribute(h, r, 4));
                sqlite3_step(st);
                sqlite3_reset(st);
            }
        }
        sqlite3_finalize(in);
        sqlite3_finalize(staged);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        DBFClose(h);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawInsertDelivery)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ShapelibReadDelivery(benchmark::State &state)
{
    const QByteArray file = QFile::encodeName(deliveryFile(int(state.range(0))));
    for (auto _ : state) {
        DBFHandle h = DBFOpen(file.constData(), "rb");
        const int n = DBFGetRecordCount(h);
        qint64 bytes = 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < 5; ++c)
                bytes += qstrlen(DBFReadStringAttribute(h, r, c));
        DBFClose(h);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShapelibReadDelivery)->Arg(100000)->Unit(benchmark::kMillisecond);

// The program's own reader over the same file: the header check, the record flags and every
// value decoded.
void BM_DbfFileReadDelivery(benchmark::State &state)
{
    const QString file = deliveryFile(int(state.range(0)));
    for (auto _ : state) {
        DbfFile f(file);
        qint64 n = 0;
        for (int r = 0; r < f.rowCount(); ++r)
            for (int c = 0; c < 5; ++c)
                n += f.value(r, c).isValid();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DbfFileReadDelivery)->Arg(100000)->Unit(benchmark::kMillisecond);

void openLargeShop()
{
    const QString path = benchDir() + "/exchange-shop.sqlite";
    if (Database::isOpen() && Database::path() == path)
        return;
    Database::close();
    if (!QFileInfo::exists(path)) {
        Database::create(path, "admin", "bench");
        DemoSizes sizes;
        sizes.clients = 100000;
        sizes.orders = 1000000;
        sizes.sales = 1000000;
        sizes.movements = 1000000;
        fillDemo(sizes);
        Database::close();
    }
    Database::open(path);
}

QString exportFolder()
{
    static QTemporaryDir dir;
    if (!QFileInfo::exists(ExportGoodsFile(dir.path())))
        CreateExportTemplates(dir.path());
    return dir.path();
}

ExportResult g_exported;

void BM_ExportYear(benchmark::State &state)
{
    openLargeShop();
    const QString folder = exportFolder();
    for (auto _ : state)
        g_exported = ExportOperations(folder, QDate(2000, 1, 1), QDate(2100, 12, 31));
    state.counters["goods_rows"] = g_exported.movements + g_exported.sales;
    state.counters["photo_rows"] = g_exported.orders;
    memory(state);
}
BENCHMARK(BM_ExportYear)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same rows and columns written with shapelib alone (text already made).
void BM_ShapelibWriteSameRows(benchmark::State &state)
{
    const QString folder = exportFolder();
    const QByteArray goods = QFile::encodeName(folder + "/plain-goods.dbf");
    const QByteArray photo = QFile::encodeName(folder + "/plain-photo.dbf");
    const int goodsRows = g_exported.movements + g_exported.sales;
    const int photoRows = g_exported.orders;
    for (auto _ : state) {
        for (auto [name, rows, columns] : {std::tuple{goods.constData(), goodsRows, 16},
                                           std::tuple{photo.constData(), photoRows, 20}}) {
            DBFHandle h = DBFCreateEx(name, "LDID/201");
            for (int c = 0; c < columns; ++c)
                DBFAddField(h, QByteArray("F" + QByteArray::number(c)).constData(), FTString, 12,
                            0);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    DBFWriteStringAttribute(h, r, c, "12,5");
            DBFClose(h);
        }
    }
    state.counters["goods_rows"] = goodsRows;
    state.counters["photo_rows"] = photoRows;
}
BENCHMARK(BM_ShapelibWriteSameRows)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    Clock::set(QDateTime(QDate(2026, 12, 18), QTime(10, 0)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::close();
    return 0;
}
