#pragma once

// What the benchmarks share: where their generated databases are kept between runs
// ($KADRIX_BENCH_DIR, default /tmp/kadrix-bench) and the memory counters they report.

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QString>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace kadrix::bench {

inline QString benchDir()
{
    QString dir = qEnvironmentVariable("KADRIX_BENCH_DIR", "/tmp/kadrix-bench");
    QDir().mkpath(dir);
    return dir;
}

// The shop a benchmark runs on: $KADRIX_BENCH_SHOP when set (a shop made elsewhere, e.g. by
// `kadrix demo` at sizes the benchmark does not make itself), otherwise its own file `own`,
// which it makes when missing. A shop given is used as it is, never made or removed.
inline QString benchShop(const QString &own)
{
    const QString given = qEnvironmentVariable("KADRIX_BENCH_SHOP");
    if (given.isEmpty())
        return own;
    if (!QFileInfo::exists(given))
        qFatal("KADRIX_BENCH_SHOP: no shop at %s", qPrintable(given));
    return given;
}

// Resident memory of the process now, in MB.
inline double rssMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096.0 / (1024 * 1024);
}

// The process's private memory now, in MB: its anonymous resident pages (heap, stacks), not
// the database file it maps, which the system shares and may drop at any time.
inline double privateMb()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    long kb = 0;
    while (rollup >> key) {
        if (key == "Anonymous:") {
            rollup >> kb;
            break;
        }
        rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return kb / 1024.0;
}

// The highest private memory while it lives, sampled every few milliseconds on a thread of
// its own (the system keeps no high-water mark of private memory).
class PrivatePeak
{
public:
    PrivatePeak()
        : m_thread([this] {
              while (!m_stop) {
                  m_peak = std::max(m_peak.load(), privateMb());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~PrivatePeak() { stop(); }
    double stop()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        return m_peak = std::max(m_peak.load(), privateMb());
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_peak{0};
    std::thread m_thread;
};

// The process's high-water mark, in MB (run one size per process to compare sizes).
inline double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// A database the benchmark has just written is held in memory by the system in the small
// pieces SQLite wrote it in, and mapping it then costs about a fault per page touched; a shop's
// file, read from disk since the computer started, is held in the large pieces the system reads
// ahead in, a fault mapping many pages. At a million rows that alone made a first touch several
// times slower than in a file the system had read. The system forgets the file (written out
// first) and reads it through once, so a first touch finds it as in a shop. Once per file per
// process, with the database closed (pages mapped by a connection are kept).
// KADRIX_BENCH_KEEP_CACHE=1 leaves the file as the system holds it (just made by the
// benchmark: as SQLite wrote it).
inline void asReadFromDisk(const QString &path)
{
    static QSet<QString> done;
    if (done.contains(path) || qEnvironmentVariableIntValue("KADRIX_BENCH_KEEP_CACHE") == 1)
        return;
    done.insert(path);
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<char> buffer(1 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

// private_mb is what the process holds of its own; rss_mb and peak_mb count the mapped
// database file too.
inline void memory(benchmark::State &state)
{
    state.counters["private_mb"] = privateMb();
    state.counters["rss_mb"] = rssMb();
    state.counters["peak_mb"] = peakMb();
}

} // namespace kadrix::bench
