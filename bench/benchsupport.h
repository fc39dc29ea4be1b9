#pragma once

// What the benchmarks share: where their generated databases are kept between runs
// ($KADRIX_BENCH_DIR, default /tmp/kadrix-bench) and the memory counters they report.

#include <QDir>
#include <QString>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>

namespace kadrix::bench {

inline QString benchDir()
{
    QString dir = qEnvironmentVariable("KADRIX_BENCH_DIR", "/tmp/kadrix-bench");
    QDir().mkpath(dir);
    return dir;
}

// Resident memory of the process now, in MB.
inline double rssMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096.0 / (1024 * 1024);
}

// The process's high-water mark, in MB (run one size per process to compare sizes).
inline double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

inline void memory(benchmark::State &state)
{
    state.counters["rss_mb"] = rssMb();
    state.counters["peak_mb"] = peakMb();
}

} // namespace kadrix::bench
