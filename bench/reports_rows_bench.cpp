// A year's report as CSV and as an XLSX workbook, written from the rows as the command line
// writes them (kadrix report QRCompositeReport2 --param d1=... --param d2=... --csv FILE:
// ReportRegistry::writeRows, no page laid out), against its queries run directly on the file
// (every row stepped, every column read): the photo summary, the largest report of the shop.
// Optionally (KADRIX_BENCH_LAIDOUT=1) the CSV the old way too, from the laid-out document.
// Beside them a month of the whole summary (goods, photos and gifts: the shop's last whole
// month) as the command line writes it: the CSV from the rows and the PDF page by page.
//
// The demo shop of a year with KADRIX_BENCH_CLIENTS clients (default 100 000) and ten times as
// many orders, sales and waybill lines is made on the first run and kept in $KADRIX_BENCH_DIR
// (1 000 000 orders: a few minutes, about 1.5 GB). Counters: rows written, the file's size,
// and the private memory at its peak during the run (sampled), not the mapped file. The CPU
// time is the whole process's: the workbook is written on a thread of its own.

#include "benchsupport.h"

#include "app/reportlayouts.h"
#include "core/demodata.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/report/report.h"
#include "core/report/reportregistry.h"
#include "core/report/reporttable.h"
#include "core/report/reportxlsx.h"
#include "core/settings.h"
#include "core/store/database.h"
#include "reports/svodreport.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <optional>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

QDate g_first, g_last;
QString g_out;

void openShop()
{
    const int clients = qEnvironmentVariableIntValue("KADRIX_BENCH_CLIENTS") > 0
                            ? qEnvironmentVariableIntValue("KADRIX_BENCH_CLIENTS")
                            : 100000;
    const QString path = benchDir() + QString("/rows-shop-%1.sqlite").arg(clients);
    if (!QFileInfo::exists(path)) {
        Database::create(path, "admin", "bench");
        fillDemo({clients, clients * 10, clients * 10, clients * 10});
        Database::close();
    }
    asReadFromDisk(path);
    Database::open(path);
    g_first = QDate::fromString(Database::scalar("SELECT MIN(Data) FROM hisfoto").toString(),
                                Qt::ISODate);
    g_last = QDate::fromString(Database::scalar("SELECT MAX(Data) FROM hisfoto").toString(),
                               Qt::ISODate);
    g_out = benchDir() + "/rows-out";
}

QVariantHash year()
{
    return {{"d1", g_first}, {"d2", g_last}};
}

const ReportEntry &photoSummary()
{
    registerReportLayouts();
    return *ReportRegistry::find(SvodReport::compositeName(SvodReport::Photos));
}

// The sampler of private memory reads the process's page tables every few milliseconds, which
// with the shop's file mapped costs the walk itself time: KADRIX_BENCH_NO_PEAK=1 times the
// runs without it.
struct Peak
{
    std::optional<PrivatePeak> sampler;
    Peak()
    {
        if (qEnvironmentVariableIntValue("KADRIX_BENCH_NO_PEAK") != 1)
            sampler.emplace();
    }
    double stop() { return sampler ? sampler->stop() : privateMb(); }
};

void finish(benchmark::State &state, Peak &peak, qint64 rows, const QString &file)
{
    state.counters["rows"] = double(rows);
    state.counters["private_peak_mb"] = peak.stop();
    state.counters["file_mb"] = QFileInfo(file).size() / (1024.0 * 1024.0);
    QFile::remove(file);
}

// The parts' queries as the database gets them, every row stepped and every column read.
void BM_PhotoSummaryYearSql(benchmark::State &state)
{
    Peak peak;
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const QString &part : SvodReport::partNames(SvodReport::Photos)) {
            Query parsed;
            parsed.setSql(SvodReport::sql(part));
            QSqlQuery q(Database::connection());
            q.setForwardOnly(true);
            q.prepare(parsed.preparedSql());
            for (int i = 0; i < parsed.paramCount(); ++i)
                q.addBindValue((parsed.paramName(i).toLower() == "d1" ? g_first : g_last)
                                   .toString(Qt::ISODate));
            if (!q.exec())
                throw Error("query failed");
            const int columns = q.record().count();
            while (q.next()) {
                for (int c = 0; c < columns; ++c)
                    benchmark::DoNotOptimize(q.value(c));
                ++rows;
            }
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["private_peak_mb"] = peak.stop();
}

// What "kadrix report QRCompositeReport2 ... --csv FILE" does: the rows to the file as read.
void BM_PhotoSummaryYearCsv(benchmark::State &state)
{
    Peak peak;
    qint64 rows = 0;
    const QString file = g_out + ".csv";
    for (auto _ : state) {
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        CsvWriter csv(&out);
        rows = ReportRegistry::writeRows(photoSummary(), year(), {}, csv);
        csv.finish();
    }
    finish(state, peak, rows, file);
}

// The same lines as a workbook ("--xlsx FILE"): typed cells, a sheet per part.
void BM_PhotoSummaryYearXlsx(benchmark::State &state)
{
    Peak peak;
    qint64 rows = 0;
    const QString file = g_out + ".xlsx";
    for (auto _ : state) {
        QFile::remove(file);
        XlsxWriter xlsx(file, "bench");
        rows = ReportRegistry::writeRows(photoSummary(), year(), {}, xlsx);
        xlsx.finish();
    }
    finish(state, peak, rows, file);
}

// The CSV as it was made before: every page laid out, the table kept, then written.
void BM_PhotoSummaryYearCsvLaidOut(benchmark::State &state)
{
    Peak peak;
    qint64 rows = 0;
    const QString file = g_out + "-laidout.csv";
    for (auto _ : state) {
        const ReportDocument doc = photoSummary().render(year(), {});
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(doc.csv());
        rows = doc.rows;
    }
    finish(state, peak, rows, file);
}

// The shop's last whole month.
QVariantHash month()
{
    const QDate first = QDate(g_last.year(), g_last.month(), 1).addMonths(-1);
    return {{"d1", first}, {"d2", first.addMonths(1).addDays(-1)}};
}

QVector<const ReportEntry *> summaries()
{
    registerReportLayouts();
    QVector<const ReportEntry *> entries;
    for (int k = SvodReport::Goods; k <= SvodReport::Gifts; ++k)
        entries << ReportRegistry::find(SvodReport::compositeName(SvodReport::Kind(k)));
    return entries;
}

// "kadrix report QRCompositeReport1..3 --param d1=... --param d2=... --csv FILE".
void BM_MonthSummaryCsv(benchmark::State &state)
{
    Peak peak;
    qint64 rows = 0;
    const QString file = g_out + "-month.csv";
    for (auto _ : state) {
        rows = 0;
        for (const ReportEntry *entry : summaries()) {
            QFile out(file);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            CsvWriter csv(&out);
            rows += ReportRegistry::writeRows(*entry, month(), {}, csv);
            csv.finish();
        }
    }
    finish(state, peak, rows, file);
}

// The same reports "--pdf FILE": each page written as it is laid out.
void BM_MonthSummaryPdf(benchmark::State &state)
{
    Peak peak;
    qint64 pages = 0;
    const QString file = g_out + "-month.pdf";
    for (auto _ : state) {
        pages = 0;
        for (const ReportEntry *entry : summaries()) {
            QFile out(file);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            ReportPdfWriter writer(&out, entry->caption);
            {
                ReportStream stream([&](const ReportPage &page, const QVector<ReportFont> &fonts) {
                    writer.add(page, fonts);
                });
                entry->render(month(), {});
            }
            writer.finish();
            pages += writer.pageCount();
        }
    }
    state.counters["pages"] = double(pages);
    finish(state, peak, 0, file);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    openShop();
    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("PhotoSummaryYear/Sql", BM_PhotoSummaryYearSql)
        ->Unit(unit)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("PhotoSummaryYear/Csv", BM_PhotoSummaryYearCsv)
        ->Unit(unit)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("PhotoSummaryYear/Xlsx", BM_PhotoSummaryYearXlsx)
        ->Unit(unit)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("MonthSummary/Csv", BM_MonthSummaryCsv)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("MonthSummary/Pdf", BM_MonthSummaryPdf)->Unit(unit)->UseRealTime();
    if (qEnvironmentVariableIntValue("KADRIX_BENCH_LAIDOUT") == 1)
        benchmark::RegisterBenchmark("PhotoSummaryYear/CsvLaidOut", BM_PhotoSummaryYearCsvLaidOut)
            ->Unit(unit)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Database::close();
    return 0;
}
