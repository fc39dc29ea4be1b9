// The warehouse documents on the demonstration shop with 10 000 goods cards and about
// 1 000 000 movements (the shop of `kadrix demo --movements 1000000`):
//
// - the stock at the end of a day half a year back, through the engine (StockAtDate::compute,
//   one row per code) and the same SQL run directly on the file with a bare QSqlQuery; and the
//   screen's unsummed rows (Qvibor) both ways. The counter rows is the rows read.
// - the price tags of a waybill of 1 000 lines: laying the pages out, and writing the PDF.
//
// The shop is kept in $KADRIX_BENCH_DIR (default /tmp/kadrix-bench) between runs; making it
// the first time takes a minute or two.

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/demodata.h"
#include "core/error.h"
#include "core/report/report.h"
#include "core/settings.h"
#include "warehouse/stockatdate.h"
#include "warehouse/tcennikilayout.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

constexpr int Cards = 10000;

QString shopPath()
{
    return benchDir() + "/warehouse-docs-large.sqlite";
}

// Cards beyond the demonstration's catalogue, up to the wanted number.
void addCards(int wanted)
{
    const int have = Database::scalar("SELECT COUNT(*) FROM sklad").toInt();
    std::mt19937 rng(wanted);
    Transaction tx;
    QSqlQuery q(Database::connection());
    q.prepare("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Data, Summa) "
              "VALUES (?, ?, 'шт', ?, ?, ?, ?, ?)");
    for (int i = have; i < wanted; ++i) {
        const int kol = int(rng() % 50);
        const double price = 5 + int(rng() % 2000) / 10.0;
        q.addBindValue(QString("X%1").arg(i, 6, 10, QChar('0')));
        q.addBindValue(QString("Товар для стенда № %1").arg(i));
        q.addBindValue(kol);
        q.addBindValue(price * 0.7);
        q.addBindValue(price);
        q.addBindValue(Clock::today().addDays(-int(rng() % 300)));
        q.addBindValue(kol * price);
        if (!q.exec())
            throw Error("bench: cannot add a card");
    }
    tx.commit();
}

void openShop()
{
    const QString path = shopPath();
    if (Database::isOpen() && Database::path() == path)
        return;
    if (Database::isOpen())
        Database::close();
    if (!QFileInfo::exists(path)) {
        const QString temp = path + ".part";
        QFile::remove(temp);
        Database::create(temp, "admin", "bench");
        DemoSizes sizes;
        sizes.movements = 1000000;
        fillDemo(sizes);
        addCards(Cards);
        Database::exec("ANALYZE");
        Database::close();
        QFile::rename(temp, path);
    }
    Database::open(path);
}

QDate halfYearBack()
{
    return Clock::today().addDays(-182);
}

void shopCounters(benchmark::State &state)
{
    state.counters["cards"] = Database::scalar("SELECT COUNT(*) FROM sklad").toDouble();
    state.counters["movements"] = Database::scalar("SELECT COUNT(*) FROM hissklad").toDouble();
    memory(state);
}

// Reads every row of a query through the engine, as a report or a scrolled-through grid does.
int readAll(Query &q)
{
    int rows = 0;
    for (q.first(); !q.eof(); q.next()) {
        for (int i = 0; i < q.fieldCount(); ++i)
            benchmark::DoNotOptimize(q.field(i)->value());
        ++rows;
    }
    return rows;
}

// The same statement as the engine sends it, bound and read by a bare QSqlQuery.
int readDirect(const QStringList &sql, int params, const QDate &date)
{
    Query parsed(sql.join('\n')); // only for the statement as the store receives it
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    if (!q.prepare(parsed.preparedSql()))
        throw Error("bench: cannot prepare");
    for (int i = 0; i < params; ++i)
        q.addBindValue(date.toString(Qt::ISODate));
    if (!q.exec())
        throw Error("bench: cannot run");
    int rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            benchmark::DoNotOptimize(q.value(i));
        ++rows;
    }
    return rows;
}

void BM_StockAtDate_Engine(benchmark::State &state)
{
    openShop();
    int rows = 0;
    for (auto _ : state) {
        const QVector<StockAtDate::Row> result = StockAtDate::compute(halfYearBack());
        rows = int(result.size());
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["rows"] = rows;
    shopCounters(state);
}

void BM_StockAtDate_Direct(benchmark::State &state)
{
    openShop();
    int rows = 0;
    for (auto _ : state)
        rows = readDirect(StockAtDate::perCodeSql(), 2, halfYearBack());
    state.counters["rows"] = rows;
    shopCounters(state);
}

void BM_Qvibor_Engine(benchmark::State &state)
{
    openShop();
    Query q(StockAtDate::sql().join('\n'));
    int rows = 0;
    for (auto _ : state) {
        q.close();
        q.setParam("d1", halfYearBack());
        q.setParam("d2", halfYearBack());
        q.open();
        rows = readAll(q);
    }
    q.close();
    state.counters["rows"] = rows;
    shopCounters(state);
}

void BM_Qvibor_Direct(benchmark::State &state)
{
    openShop();
    int rows = 0;
    for (auto _ : state)
        rows = readDirect(StockAtDate::sql(), 2, halfYearBack());
    state.counters["rows"] = rows;
    shopCounters(state);
}

// A waybill "1000" of 1 000 lines over as many cards, in a database of its own.
struct PriceTags
{
    QTemporaryDir dir;
    Query query{TCennikiLayout::sql().join('\n')};
    Report report{"TCenniki"};

    PriceTags()
    {
        if (Database::isOpen())
            Database::close();
        Database::create(dir.filePath("tags.sqlite"), "admin", "bench");
        Transaction tx;
        QSqlQuery card(Database::connection()), line(Database::connection());
        card.prepare("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pro, Summa) "
                     "VALUES (?, ?, 'шт', 5, ?, 0)");
        line.prepare("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, "
                     "Kfil) VALUES (1, ?, 1, 5, ?, ?, '10:00:00', 1, 1)");
        for (int i = 0; i < 1000; ++i) {
            const QString kart = QString("T%1").arg(i, 5, 10, QChar('0'));
            card.addBindValue(kart);
            card.addBindValue(QString("Фоторамка деревянная модель %1, 10x15").arg(i));
            card.addBindValue(10.0 + i % 90);
            line.addBindValue(kart);
            line.addBindValue(8.5 + i % 80);
            line.addBindValue(Clock::today());
            if (!card.exec() || !line.exec())
                throw Error("bench: cannot add a tag line");
        }
        Database::exec("INSERT INTO nakladna (Ko, Nnak, Sumstr, Tip, Prim, Data) "
                       "VALUES (1, '1000', '', 'P', 'Поставщик', ?)",
                       {Clock::today()});
        tx.commit();
        TCennikiLayout::buildLayout(report, &query);
        report.setTitle(TCennikiLayout::title("1000"));
        query.setParam("nn", "1000");
    }
    ~PriceTags() { Database::close(); }
};

void BM_PriceTags1000_Layout(benchmark::State &state)
{
    PriceTags tags;
    int pages = 0;
    for (auto _ : state) {
        // The report opens the query for the run and closes it again, as the preview does.
        ReportDocument doc = tags.report.render();
        pages = doc.pageCount();
        benchmark::DoNotOptimize(doc);
    }
    state.counters["pages"] = pages;
    memory(state);
}

void BM_PriceTags1000_Pdf(benchmark::State &state)
{
    PriceTags tags;
    const ReportDocument doc = tags.report.render();
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray pdf = doc.pdf();
        size = pdf.size();
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["pages"] = doc.pageCount();
    state.counters["pdf_kb"] = double(size) / 1024;
}

BENCHMARK(BM_StockAtDate_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockAtDate_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qvibor_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qvibor_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceTags1000_Layout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceTags1000_Pdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const Error &e) {
        fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    if (Database::isOpen())
        Database::close();
    benchmark::Shutdown();
    return 0;
}
