// Report engine on a 2 000-row detail layout (a stock list: number, code, name, unit,
// quantity, price and value with masks, totals with SUM): laying the pages out, writing
// them as PDF, and both together, as the command line's "report" does. The counter pages is
// the document's page count; pdf_kb the size of the PDF.

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/report/report.h"
#include "core/settings.h"

#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kadrix;

namespace {

constexpr int Rows = 2000;

void fillStock()
{
    Transaction tx;
    QSqlQuery q(Database::connection());
    q.prepare("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pro, Summa) VALUES (?,?,?,?,?,?)");
    for (int i = 1; i <= Rows; ++i) {
        const int kol = i % 37 + 1;
        const double price = 5 + (i % 113) * 0.75;
        q.addBindValue(QString("%1").arg(i, 6, 10, QChar('0')));
        q.addBindValue(QString("Фотоальбом модель %1 на %2 снимков").arg(i).arg(i % 5 * 100 + 100));
        q.addBindValue("шт");
        q.addBindValue(kol);
        q.addBindValue(price);
        q.addBindValue(kol * price);
        q.exec();
    }
    tx.commit();
}

void buildStockList(Report &r, Query *query)
{
    r.setDataset(query, "Query1");
    r.setTitle("Остатки по складу");
    ReportBand &title = r.addBand(BandKind::Title, 14);
    title.addSystemData(SystemData::ReportTitle, 0, 2).italic().size(12);
    title.addSystemData(SystemData::Date, 120, 2);
    title.addSystemData(SystemData::Time, 150, 2);
    title.addHorizontalLine(0, 12, 190);
    ReportBand &header = r.addBand(BandKind::ColumnHeader, 8, FrameBottom);
    const char *labels[] = {"№", "Код", "Наименование", "Ед. изм.", "Кол.", "Цена", "Сумма"};
    const double xs[] = {0, 10, 30, 110, 128, 145, 165};
    for (int i = 0; i < 7; ++i)
        header.addLabel(labels[i], xs[i], 1.5).bold();
    ReportBand &detail = r.addBand(BandKind::Detail, 6);
    detail.addSystemData(SystemData::DetailNumber, 0, 1, 9).alignRight();
    detail.addField("Query1.kart", 10, 1, 18).alignRight();
    detail.addField("Query1.art", 30, 1, 78);
    detail.addField("Query1.edizm", 110, 1, 16);
    detail.addField("Query1.kol", 128, 1, 15).alignRight();
    detail.addField("Query1.cena_pro", 145, 1, 18).alignRight().setMask("###0.00");
    detail.addField("Query1.summa", 165, 1, 25).alignRight().setMask("###0.00");
    ReportBand &summary = r.addBand(BandKind::Summary, 10, FrameTop);
    summary.addLabel("Всего", 2, 2).italic().size(12);
    summary.addExpression("SUM(Query1.kol)", 128, 2, 15).alignRight();
    summary.addExpression("SUM(Query1.summa)", 160, 2, 30).alignRight().setMask("###0.00");
}

struct Fixture
{
    Query query{"select kart, art, edizm, kol, cena_pro, summa from sklad order by art"};
    Report report{"TSkladOst"};
    Fixture()
    {
        buildStockList(report, &query);
        query.open();
    }
};

std::unique_ptr<Fixture> g_fixture;

Fixture &fixture()
{
    return *g_fixture;
}

void BM_LayOut2000Rows(benchmark::State &state)
{
    Fixture &f = fixture();
    int pages = 0;
    for (auto _ : state) {
        ReportDocument doc = f.report.render();
        pages = doc.pageCount();
        benchmark::DoNotOptimize(doc);
    }
    state.counters["pages"] = pages;
}

void BM_WritePdf2000Rows(benchmark::State &state)
{
    const ReportDocument doc = fixture().report.render();
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray pdf = doc.pdf("Остатки по складу");
        size = pdf.size();
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["pages"] = doc.pageCount();
    state.counters["pdf_kb"] = double(size) / 1024;
}

void BM_Render2000RowsToPdf(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QByteArray pdf = f.report.render().pdf();
        benchmark::DoNotOptimize(pdf);
    }
}

BENCHMARK(BM_LayOut2000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePdf2000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render2000RowsToPdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    Database::create(dir.filePath("report-bench.sqlite"), "admin", "bench");
    fillStock();
    g_fixture = std::make_unique<Fixture>();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.reset();
    Database::close();
    return 0;
}
