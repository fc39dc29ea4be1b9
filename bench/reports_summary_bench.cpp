// The summary report and the unpaid photo list over the demo shop of a year with 1 000 000
// photo orders and 1 000 000 sales ("kadrix demo --orders 1000000 --sales 1000000"): their
// queries run directly on the file (every row stepped, every column read), against the
// reports built from them (pages laid out and the CSV table recorded, as a preview gets them),
// and the PDF written, and a month of it as CSV and as PDF. Counters: rows listed, pages, memory.
// The shop is made on the first run (about a minute) and kept in $KADRIX_BENCH_DIR.

#include "benchsupport.h"

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/demodata.h"
#include "core/error.h"
#include "core/report/report.h"
#include "core/settings.h"
#include "reports/listreports.h"
#include "reports/svodreport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

QDate g_first, g_last;

void openShop()
{
    const QString path = benchDir() + "/reports-shop.sqlite";
    if (!QFileInfo::exists(path)) {
        Database::create(path, "admin", "bench");
        DemoSizes sizes;
        sizes.orders = 1000000;
        sizes.sales = 1000000;
        fillDemo(sizes);
        Database::close();
    }
    Database::open(path);
    g_first = QDate::fromString(Database::scalar("SELECT MIN(Data) FROM hisfoto").toString(),
                                Qt::ISODate);
    g_last = QDate::fromString(Database::scalar("SELECT MAX(Data) FROM hisfoto").toString(),
                               Qt::ISODate);
}

// Runs a query's text as the database gets it, stepping every row and reading every column.
qint64 runDirect(const QStringList &sql, const QDate &first, const QDate &last)
{
    Query parsed;
    parsed.setSql(sql);
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    q.prepare(parsed.preparedSql());
    for (int i = 0; i < parsed.paramCount(); ++i)
        q.addBindValue(
            (parsed.paramName(i).toLower() == "d1" ? first : last).toString(Qt::ISODate));
    if (!q.exec())
        throw Error("query failed");
    qint64 rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(q.value(c));
        ++rows;
    }
    return rows;
}

QStringList allParts()
{
    QStringList parts;
    for (int k = SvodReport::Goods; k <= SvodReport::Gifts; ++k)
        parts += SvodReport::partNames(SvodReport::Kind(k));
    return parts;
}

void BM_SummaryQueriesDirect(benchmark::State &state)
{
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const QString &part : allParts())
            rows += runDirect(SvodReport::sql(part), g_first, g_last);
    }
    state.counters["rows"] = double(rows);
    memory(state);
}

void BM_SummaryRender(benchmark::State &state)
{
    qint64 rows = 0, pages = 0;
    for (auto _ : state) {
        rows = pages = 0;
        for (int k = SvodReport::Goods; k <= SvodReport::Gifts; ++k) {
            SvodReport report{SvodReport::Kind(k)};
            const ReportDocument doc = report.render(g_first, g_last);
            pages += doc.pageCount();
            for (const ReportTable &t : doc.tables)
                rows += t.rows.size();
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["pages"] = double(pages);
    memory(state);
}

void BM_SummaryRenderAndPdf(benchmark::State &state)
{
    double kb = 0;
    for (auto _ : state) {
        kb = 0;
        for (int k = SvodReport::Goods; k <= SvodReport::Gifts; ++k) {
            SvodReport report{SvodReport::Kind(k)};
            kb += report.render(g_first, g_last).pdf().size() / 1024.0;
        }
    }
    state.counters["pdf_kb"] = kb;
    memory(state);
}

void BM_UnpaidPhotosDirect(benchmark::State &state)
{
    qint64 rows = 0;
    for (auto _ : state)
        rows = runDirect(ListReports::sql("Tneoplfotorep"), g_first, g_last);
    state.counters["rows"] = double(rows);
}

void BM_UnpaidPhotosRender(benchmark::State &state)
{
    const ReportEntry entry = ListReports::reportEntry("Tneoplfotorep");
    qint64 rows = 0, pages = 0;
    for (auto _ : state) {
        const ReportDocument doc = entry.render({}, QString());
        rows = doc.tables.value(0).rows.size();
        pages = doc.pageCount();
    }
    state.counters["rows"] = double(rows);
    state.counters["pages"] = double(pages);
    memory(state);
}

// A month of the summary report (the last whole month of the shop), as the command line writes
// it: the CSV, the PDF laid out whole and then written (as every PDF was before pages were
// streamed), and the PDF written page by page as the pages are laid out. Counters: pages, the
// file's size, the highest private memory of the run.
std::pair<QDate, QDate> lastWholeMonth()
{
    const QDate first = QDate(g_last.year(), g_last.month(), 1).addMonths(-1);
    return {first, first.addMonths(1).addDays(-1)};
}

template <typename Write> void monthSummary(benchmark::State &state, Write write)
{
    const auto [first, last] = lastWholeMonth();
    double kb = 0, peak = 0;
    qint64 pages = 0;
    for (auto _ : state) {
        PrivatePeak run;
        kb = 0;
        pages = 0;
        for (int k = SvodReport::Goods; k <= SvodReport::Gifts; ++k) {
            SvodReport report{SvodReport::Kind(k)};
            const auto [bytes, n] = write(report, first, last);
            kb += bytes / 1024.0;
            pages += n;
        }
        peak = std::max(peak, run.stop());
    }
    state.counters["kb"] = kb;
    state.counters["pages"] = double(pages);
    state.counters["peak_private_mb"] = peak;
}

void BM_MonthSummaryCsv(benchmark::State &state)
{
    monthSummary(state, [](SvodReport &report, QDate first, QDate last) {
        const ReportDocument doc = report.render(first, last);
        return std::pair{doc.csv().size(), qint64(doc.pageCount())};
    });
}

void BM_MonthSummaryPdfWhole(benchmark::State &state)
{
    monthSummary(state, [](SvodReport &report, QDate first, QDate last) {
        const ReportDocument doc = report.render(first, last);
        return std::pair{doc.pdf().size(), qint64(doc.pageCount())};
    });
}

void BM_MonthSummaryPdfStreamed(benchmark::State &state)
{
    const QString path = benchDir() + "/month-summary.pdf";
    monthSummary(state, [&](SvodReport &report, QDate first, QDate last) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error("cannot write " + path);
        ReportPdfWriter writer(&file);
        {
            ReportStream stream([&](const ReportPage &page, const QVector<ReportFont> &fonts) {
                writer.add(page, fonts);
            });
            report.render(first, last);
        }
        writer.finish();
        file.close();
        return std::pair{file.size(), qint64(writer.pageCount())};
    });
    QFile::remove(path);
}

} // namespace

BENCHMARK(BM_MonthSummaryCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MonthSummaryPdfWhole)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MonthSummaryPdfStreamed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SummaryQueriesDirect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SummaryRender)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SummaryRenderAndPdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnpaidPhotosDirect)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnpaidPhotosRender)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    openShop();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::close();
    return 0;
}
