// The maintenance a shop runs every day, on a demo shop of N clients and ten times as many
// photo orders, sales and waybill lines (N from $KADRIX_BENCH_CLIENTS, default 10 000: the
// s10k shop; 100 000 is s100k, a file of 1.5 GB made in about a minute):
// - `kadrix check` as the command runs it (the file's integrity check and the shop's rules),
//   and the journal's chain alone through the program, beside the floor: the same chain
//   walked by one raw statement and hashed, as a small script of its own would;
// - the day's copy (copied, checked, compressed), beside the floor: SQLite's backup of the
//   file alone, unchecked and uncompressed;
// - what the first sign-in of the day waits for before the copy goes on beside the work,
//   beside what any later sign-in waits for.
// private_peak_mb is the highest private memory during the case (not the mapped file).
//
// The shop is made once and kept in $KADRIX_BENCH_DIR as maintenance-N.sqlite;
// KADRIX_BENCH_SHOP=FILE runs on a shop made elsewhere instead (`kadrix demo` of any sizes; the
// sign-in cases write the journal rows of its daily copies into it).

#include "app/operationscommand.h"
#include "core/store/backup.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/demodata.h"
#include "core/journal/journal.h"
#include "core/settings.h"
#include "shell/dailybackup.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <iostream>
#include <optional>
#include <sstream>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

const int Clients = qEnvironmentVariableIsSet("KADRIX_BENCH_CLIENTS")
                        ? qEnvironmentVariableIntValue("KADRIX_BENCH_CLIENTS")
                        : 10000;

QString shopPath()
{
    const QString path =
        benchShop(QString("%1/maintenance-%2.sqlite").arg(benchDir()).arg(Clients));
    if (!QFileInfo::exists(path)) {
        Database::create(path, "admin", "benchmark", [] {
            fillDemo({Clients, Clients * 10, Clients * 10, Clients * 10});
        });
        Database::close();
    }
    return path;
}

void shopCounters(benchmark::State &state, double peak)
{
    state.counters["private_peak_mb"] = peak;
    state.counters["file_mb"] = QFileInfo(shopPath()).size() / 1048576.0;
    memory(state);
}

void BM_CheckCommand(benchmark::State &state)
{
    const QString path = shopPath();
    PrivatePeak peak;
    for (auto _ : state) {
        std::ostringstream out;
        std::streambuf *old = std::cout.rdbuf(out.rdbuf());
        const int code = checkCommand({"--database", path});
        std::cout.rdbuf(old);
        if (code != 0)
            state.SkipWithError(out.str().c_str());
    }
    shopCounters(state, peak.stop());
}

void BM_JournalChainThroughProgram(benchmark::State &state)
{
    const QString path = shopPath();
    Database::open(path);
    PrivatePeak peak;
    for (auto _ : state)
        if (!Journal::verify().isEmpty())
            state.SkipWithError("the chain does not hold");
    const double high = peak.stop();
    state.counters["journal_rows"] = Database::scalar("SELECT COUNT(*) FROM journal").toDouble();
    Database::close();
    shopCounters(state, high);
}

// The floor of the chain: one raw statement in the order of the row ids, each row's text
// hashed after the previous hash, nothing kept.
void BM_JournalChainFloor(benchmark::State &state)
{
    const QString path = shopPath();
    PrivatePeak peak;
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT rowid, Data, Time, Userid, UserName, Kfil, Kind, Ko, Summa, "
                           "Text, Hash FROM journal ORDER BY rowid",
                           -1, &st, nullptr);
        QByteArray previous;
        qint64 rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QCryptographicHash h(QCryptographicHash::Sha256);
            h.addData(previous);
            for (int i = 0; i < 10; ++i)
                h.addData(QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                         sqlite3_column_bytes(st, i)));
            previous = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 10)),
                                  sqlite3_column_bytes(st, 10));
            benchmark::DoNotOptimize(h.result());
            ++rows;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        benchmark::DoNotOptimize(rows);
    }
    shopCounters(state, peak.stop());
}

void BM_DailyCopy(benchmark::State &state)
{
    const QString path = shopPath();
    PrivatePeak peak;
    double copyMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder(benchDir() + "/copies-XXXXXX");
        state.ResumeTiming();
        const Backup::DailyCopy made = Backup::dailyCopy(path, folder.path(), QDate(2026, 3, 15));
        copyMb = QFileInfo(made.made).size() / 1048576.0;
    }
    state.counters["copy_mb"] = copyMb;
    shopCounters(state, peak.stop());
}

// The floor of the copy: SQLite's online backup of the file, in one step, nothing else.
void BM_CopyFloor(benchmark::State &state)
{
    const QString path = shopPath();
    PrivatePeak peak;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder(benchDir() + "/copies-XXXXXX");
        const QByteArray target = QFile::encodeName(folder.filePath("copy.sqlite"));
        state.ResumeTiming();
        sqlite3 *from = nullptr, *to = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &from, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open(target.constData(), &to);
        sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        sqlite3_close(to);
        sqlite3_close(from);
    }
    shopCounters(state, peak.stop());
}

// What a sign-in waits for, the first of the day and any other: the first looks at the
// planner's figures and starts the copy beside the work (the copy itself is waited for, and
// its folder removed, outside the timing); any other finds today's copy there.
void signInWaits(benchmark::State &state, bool first)
{
    const QString path = shopPath();
    Database::open(path);
    std::optional<QTemporaryDir> folder;
    if (!first) {
        folder.emplace(benchDir() + "/copies-XXXXXX");
        Settings::setBackupFolder(folder->path());
        runDailyBackup(nullptr);
        waitForDailyBackup();
    }
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            folder.reset();
            folder.emplace(benchDir() + "/copies-XXXXXX");
            Settings::setBackupFolder(folder->path());
            state.ResumeTiming();
        }
        runDailyBackup(nullptr);
        state.PauseTiming();
        waitForDailyBackup();
        state.ResumeTiming();
    }
    folder.reset();
    Database::close();
    memory(state);
}

void BM_FirstSignInOfTheDayWaits(benchmark::State &state)
{
    signInWaits(state, true);
}

void BM_LaterSignInWaits(benchmark::State &state)
{
    signInWaits(state, false);
}

} // namespace

BENCHMARK(BM_CheckCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JournalChainThroughProgram)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JournalChainFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DailyCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstSignInOfTheDayWaits)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LaterSignInWaits)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    // One copy kept: the copies of a large shop that a whole rotation would keep would not fit
    // beside it, and the sign-in would warn in a message box this benchmark has no window for.
    Settings::setBackupKeep("daily", 1);
    Settings::setBackupKeep("weekly", 0);
    Settings::setBackupKeep("monthly", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::close();
    return 0;
}
