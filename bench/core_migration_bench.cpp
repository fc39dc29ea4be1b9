// The move of a shop onto a server (`kadrix migrate`'s work) beside its floor: the same rows
// read from the file by plain SQLite statements and sent by one COPY ... FROM STDIN (FREEZE)
// per table into the same tables made in the same transaction, then the same indexes, with
// none of the migration's checks (the comparison of counts and sums, the journal's chain).
// BM_CopyFloor/1 also gathers the planner's figures afterwards as the migration does (VACUUM
// (ANALYZE) of every table, four at once); BM_CopyFloor/0 stops at the commit.
//
//     KADRIX_BENCH_CLIENTS=100000 scripts/with-postgres build/bench/core_migration_bench
//
// On a demo shop of N clients and ten times as many photo orders, sales and waybill lines
// (N from $KADRIX_BENCH_CLIENTS, default 10 000), made once and kept in $KADRIX_BENCH_DIR as
// migration-N.sqlite. Each iteration copies into a new database of the server
// KADRIX_TEST_POSTGRES_URL names, dropped outside the timing. CPU time is this process's, all
// its threads (the reading, the sending, the checks beside them); the server works beside it.
// private_peak_mb is the highest private memory during the case.

#include "core/clock.h"
#include "core/demodata.h"
#include "core/error.h"
#include "core/folding.h"
#include "core/settings.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/store/migration.h"
#include "core/store/schema.h"
#include "core/store/serveraddress.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

const int Clients = qEnvironmentVariableIsSet("KADRIX_BENCH_CLIENTS")
                        ? qEnvironmentVariableIntValue("KADRIX_BENCH_CLIENTS")
                        : 10000;

QString shopPath()
{
    const QString path = QString("%1/migration-%2.sqlite").arg(benchDir()).arg(Clients);
    if (!QFileInfo::exists(path)) {
        Database::create(path, "admin", "benchmark", [] {
            fillDemo({Clients, Clients * 10, Clients * 10, Clients * 10});
        });
        Database::close();
    }
    return path;
}

QString connectionText(const ServerAddress &a)
{
    return QString("host=%1 port=%2 dbname=%3 user=%4")
        .arg(a.host)
        .arg(a.port > 0 ? a.port : 5432)
        .arg(a.name, a.user);
}

// A statement on the server's own database (making and dropping the copies' databases).
bool onServer(const QString &sql)
{
    const ServerAddress server =
        ServerAddress::parse(qEnvironmentVariable("KADRIX_TEST_POSTGRES_URL"));
    PGconn *c = PQconnectdb(connectionText(server).toUtf8().constData());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult *r = PQexec(c, sql.toUtf8().constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    PQfinish(c);
    return ok;
}

// A new empty database for one iteration; its address.
ServerAddress freshDatabase(int n)
{
    ServerAddress a = ServerAddress::parse(qEnvironmentVariable("KADRIX_TEST_POSTGRES_URL"));
    a.name = QString("kadrix_migration_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
    onServer("DROP DATABASE IF EXISTS " + a.name);
    onServer("CREATE DATABASE " + a.name);
    return a;
}

bool serverGiven(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("KADRIX_TEST_POSTGRES_URL")) {
        state.SkipWithError("KADRIX_TEST_POSTGRES_URL is not set: run under scripts/with-postgres");
        return false;
    }
    return true;
}

void counters(benchmark::State &state, double peak, const QString &path)
{
    state.counters["private_peak_mb"] = peak;
    state.counters["file_mb"] = QFileInfo(path).size() / 1048576.0;
    memory(state);
}

void BM_Migrate(benchmark::State &state)
{
    if (!serverGiven(state))
        return;
    const QString path = shopPath();
    PrivatePeak peak;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ServerAddress target = freshDatabase(++n);
        state.ResumeTiming();
        try {
            if (!Migration::copyToServer(path, target.toString()).agreed) {
                state.SkipWithError("the copy disagrees");
                break;
            }
        } catch (const Error &e) {
            state.SkipWithError(e.message().toStdString().c_str());
            break;
        }
        state.PauseTiming();
        onServer("DROP DATABASE IF EXISTS " + target.name);
        state.ResumeTiming();
    }
    counters(state, peak.stop(), path);
}

void run(PGconn *c, const QString &sql, ExecStatusType expected = PGRES_COMMAND_OK)
{
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    const ExecStatusType s = PQresultStatus(r);
    PQclear(r);
    if (s != expected)
        throw Error(QString::fromUtf8(PQerrorMessage(c)) + sql);
}

// The planner's figures of every table after the load, four tables at once on connections of
// their own.
void analyseBeside(const ServerAddress &target)
{
    std::vector<PGconn *> beside;
    for (int i = 0; i < 4; ++i)
        beside.push_back(PQconnectdb(connectionText(target).toUtf8().constData()));
    qsizetype next = 0;
    const QVector<TableDef> &tables = Schema::tables();
    std::vector<bool> busy(beside.size(), false);
    const auto give = [&](size_t i) {
        busy[i] =
            next < tables.size() &&
            PQsendQuery(
                beside[i],
                QString("VACUUM (ANALYZE) \"%1\"").arg(tables[next++].name).toUtf8().constData()) ==
                1;
    };
    for (size_t i = 0; i < beside.size(); ++i)
        give(i);
    for (bool any = true; any;) {
        any = false;
        for (size_t i = 0; i < beside.size(); ++i) {
            if (!busy[i])
                continue;
            while (PGresult *r = PQgetResult(beside[i]))
                PQclear(r);
            give(i);
            any = true;
        }
    }
    for (PGconn *c : beside)
        PQfinish(c);
}

// The floor: what a short script of plain statements does to put the same rows into the same
// tables.
void copyFloor(const QString &path, const ServerAddress &target, bool analyse)
{
    const Dialect &d = Dialect::postgresql();
    PGconn *c = PQconnectdb(connectionText(target).toUtf8().constData());
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    try {
        if (PQstatus(c) != CONNECTION_OK)
            throw Error(QString::fromUtf8(PQerrorMessage(c)));
        run(c, "BEGIN");
        for (const TableDef &t : Schema::tables())
            run(c, Schema::createTableStatement(t, t.name, d));
        QByteArray out;
        for (const TableDef &t : Schema::tables()) {
            QStringList cols{"rowid"};
            for (const FieldDef &f : t.fields)
                cols << f.name;
            for (const FieldDef &f : Schema::hiddenColumns(t))
                cols << f.name;
            for (const QString &field : Schema::foldedFields(t))
                cols << Schema::foldColumn(t, field);
            QStringList server;
            for (const QString &col : cols)
                server << d.name(col);
            run(c,
                QString("COPY \"%1\" (%2) FROM STDIN WITH (FREEZE)")
                    .arg(t.name.toLower(), server.join(", ")),
                PGRES_COPY_IN);
            sqlite3_stmt *st = nullptr;
            const QByteArray select =
                QString("SELECT %1 FROM \"%2\"").arg(cols.join(", "), t.name).toUtf8();
            sqlite3_prepare_v2(db, select.constData(), -1, &st, nullptr);
            const int width = int(cols.size());
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int i = 0; i < width; ++i) {
                    if (i > 0)
                        out += '\t';
                    char number[32];
                    switch (sqlite3_column_type(st, i)) {
                    case SQLITE_NULL:
                        out += "\\N";
                        break;
                    case SQLITE_INTEGER:
                        out.append(number, std::to_chars(number, number + sizeof number,
                                                         sqlite3_column_int64(st, i))
                                                   .ptr -
                                               number);
                        break;
                    case SQLITE_FLOAT:
                        out.append(number, std::to_chars(number, number + sizeof number,
                                                         sqlite3_column_double(st, i))
                                                   .ptr -
                                               number);
                        break;
                    default: {
                        const auto *text =
                            reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                        for (const char *p = text; *p; ++p) {
                            if (*p == '\\' || *p == '\t' || *p == '\n' || *p == '\r')
                                out += '\\';
                            out += *p == '\t' ? 't' : *p == '\n' ? 'n' : *p == '\r' ? 'r' : *p;
                        }
                    }
                    }
                }
                out += '\n';
                if (out.size() >= (256 << 10)) {
                    PQputCopyData(c, out.constData(), int(out.size()));
                    out.clear();
                }
            }
            sqlite3_finalize(st);
            PQputCopyData(c, out.constData(), int(out.size()));
            out.clear();
            PQputCopyEnd(c, nullptr);
            bool ok = true;
            while (PGresult *r = PQgetResult(c)) {
                ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
                PQclear(r);
            }
            if (!ok)
                throw Error(QString::fromUtf8(PQerrorMessage(c)));
            for (const QString &sql : Schema::indexStatements(t, d))
                run(c, sql);
        }
        run(c, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        PQfinish(c);
        throw;
    }
    sqlite3_close(db);
    PQfinish(c);
    if (analyse)
        analyseBeside(target);
}

void BM_CopyFloor(benchmark::State &state)
{
    if (!serverGiven(state))
        return;
    const QString path = shopPath();
    PrivatePeak peak;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ServerAddress target = freshDatabase(1000 + ++n);
        state.ResumeTiming();
        try {
            copyFloor(path, target, state.range(0) != 0);
        } catch (const Error &e) {
            state.SkipWithError(e.message().toStdString().c_str());
            break;
        }
        state.PauseTiming();
        onServer("DROP DATABASE IF EXISTS " + target.name);
        state.ResumeTiming();
    }
    counters(state, peak.stop(), path);
}

} // namespace

BENCHMARK(BM_Migrate)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyFloor)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
