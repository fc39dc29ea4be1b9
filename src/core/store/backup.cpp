#include "backup.h"

#include "core/store/database.h"
#include "core/store/databasefile.h"
#include "core/error.h"
#include "core/outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <exception>
#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <vector>

namespace kadrix::Backup {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A raw connection, closed on leaving the scope.
struct Connection
{
    sqlite3 *db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
    QString error() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString(); }
};

// Files of the first schema version index their names through kfold(): a connection that
// checks such a file must know the function.
void kfold(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray folded =
        foldCase(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0]))))
            .toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

void knowFunctions(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "kfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, kfold,
                               nullptr, nullptr, nullptr);
}

void removeCopy(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + suffix);
}

} // namespace

namespace {

// A read-only connection for checking the file (which knows kfold()); raises Error. Taken as
// immutable, it reads the file alone, takes no lock and makes nothing beside it.
void openForCheck(const QString &path, Connection &c, bool immutable)
{
    const QByteArray name =
        DatabaseFile::uri(path, immutable ? "mode=ro&immutable=1" : "mode=ro").toUtf8();
    if (sqlite3_open_v2(name.constData(), &c.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK)
        throw Error(QString("Не удаётся открыть %1: %2").arg(native(path), c.error()));
    knowFunctions(c.db);
    sqlite3_busy_timeout(c.db, 5000);
    // The check visits every page many times over: the file mapped spares it the reads
    // (the mapped pages are the system's file cache, shared by the connections).
    sqlite3_exec(c.db, "PRAGMA mmap_size=17179869184", nullptr, nullptr, nullptr);
}

// One statement's rows, appended to out; SQLite's message when it failed, else empty.
// damaged, when given, tells whether a failure was SQLite finding the file damaged.
QString rowsOf(Connection &c, const QByteArray &sql, QStringList &out, bool *damaged = nullptr)
{
    const auto failed = [&] {
        const int code = sqlite3_errcode(c.db) & 0xff;
        if (damaged)
            *damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
        return c.error();
    };
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(c.db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return failed();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    const QString message = rc == SQLITE_DONE ? QString() : failed();
    sqlite3_finalize(st);
    return message;
}

// SQLite's findings, a line each, without "ok" and repeats.
void addFindings(QStringList &findings, const QStringList &rows)
{
    for (const QString &row : rows)
        for (const QString &f : row.split('\n', Qt::SkipEmptyParts))
            if (f != "ok" && !findings.contains(f))
                findings << f;
}

// What tells whether a file was written: its size, times and inode, and whether a log is
// beside it.
struct FileStamp
{
    struct stat info
    {
    };
    bool log = false;
    bool operator==(const FileStamp &o) const
    {
        const auto same = [](const timespec &a, const timespec &b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return !log && !o.log && info.st_ino == o.info.st_ino && info.st_size == o.info.st_size &&
               same(info.st_mtim, o.info.st_mtim) && same(info.st_ctim, o.info.st_ctim);
    }
};

FileStamp stampOf(const QString &path)
{
    FileStamp s;
    s.log = QFileInfo::exists(path + "-wal") ||
            ::stat(QFile::encodeName(path).constData(), &s.info) != 0;
    return s;
}

// Runs a check's reading (run(immutable)) so that it makes nothing beside the file when it
// can. With no log beside the file no program has it open (SQLite removes the log when the
// last connection closes), and the file is read as immutable; that reading stands only when
// the file is found as it was afterwards (nobody began to write it meanwhile, and it was not
// written in the second before). Otherwise, and when a log is there, the file is read again on
// connections that join its writers, which keeps the reading one moment of the file; those make
// the file's log and shared memory beside it, as every program at work on it does.
QStringList readForCheck(const QString &path, const std::function<QStringList(bool immutable)> &run)
{
    // In a folder nobody may write into, no program can be at work on a file without its log.
    if (DatabaseFile::readOnlyNeedsImmutable(path))
        return run(true);
    const FileStamp before = stampOf(path);
    // (A file's times are kept in steps of a few milliseconds: a write just after one a moment
    // ago could leave them as they were.)
    const bool quiet = !before.log && ::time(nullptr) - before.info.st_mtim.tv_sec > 1;
    if (quiet) {
        QStringList found;
        std::exception_ptr failed;
        try {
            found = run(true);
        } catch (const Error &) {
            failed = std::current_exception(); // read while written? told below
        }
        if (stampOf(path) == before) {
            if (failed)
                std::rethrow_exception(failed);
            return found;
        }
    }
    return run(false);
}

} // namespace

QStringList quickCheck(const QString &path)
{
    return readForCheck(path, [&](bool immutable) {
        Connection c;
        openForCheck(path, c, immutable);
        QStringList rows;
        bool damaged = false;
        const QString failed = rowsOf(c, "PRAGMA quick_check", rows, &damaged);
        if (!failed.isEmpty() && !damaged)
            throw Error(QString("Проверка %1 не удалась: %2").arg(native(path), failed));
        QStringList findings;
        if (!failed.isEmpty())
            findings << failed;
        addFindings(findings, rows);
        return findings.isEmpty() ? QStringList{"ok"} : findings;
    });
}

void requireSound(const QString &path)
{
    DatabaseFile::recognise(path);
    const QStringList findings = quickCheck(path);
    if (findings == QStringList{"ok"})
        return;
    QStringList shown = findings.mid(0, 3);
    if (findings.size() > shown.size())
        shown << QString("… и ещё %1").arg(findings.size() - shown.size());
    throw Error(QString("Файл базы данных %1 повреждён (%2). Он оставлен как есть; "
                        "kadrix check покажет всё найденное, восстановите его из резервной "
                        "копии.")
                    .arg(native(path), shown.join("; ")));
}

namespace {

QStringList integrityCheckOf(const QString &path, bool immutable)
{
    const auto open = [&](Connection &c) { openForCheck(path, c, immutable); };
    const auto rows = [](Connection &c, const QByteArray &sql, QStringList &out,
                         bool *damaged = nullptr) { return rowsOf(c, sql, out, damaged); };

    // The whole check in parts that run side by side, each on a connection of its own: the
    // quick check of the whole file (every page used once, the free list, every b-tree's
    // structure, NOT NULL and CHECK), and the full check of each table with its indexes
    // (index entries against rows, UNIQUE). Together they are PRAGMA integrity_check.
    QStringList parts{"PRAGMA quick_check"};
    {
        Connection c;
        open(c);
        QStringList tables;
        const QString failed =
            rows(c, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", tables);
        if (!failed.isEmpty())
            throw Error(QString("Файл %1 не является базой данных: %2").arg(native(path), failed));
        // The largest first (by row id; a table without one counts as small), so that the
        // parts end about together.
        std::vector<std::pair<qint64, QString>> sized;
        for (const QString &t : tables) {
            QString quoted = t;
            quoted.replace('"', "\"\"");
            QStringList top;
            rows(c, QString("SELECT MAX(rowid) FROM \"%1\"").arg(quoted).toUtf8(), top);
            sized.push_back(
                {top.value(0).toLongLong(), QString("PRAGMA integrity_check(\"%1\")").arg(quoted)});
        }
        std::stable_sort(sized.begin(), sized.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &part : sized)
            parts << part.second;
    }

    const int workers = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4));
    std::vector<QStringList> found(parts.size());
    std::vector<QString> failures(parts.size());
    std::vector<char> damaged(parts.size(), 0);
    std::atomic<int> next{0};
    const auto work = [&] {
        Connection c;
        try {
            open(c);
        } catch (const Error &e) {
            for (int i; (i = next++) < parts.size();)
                failures[i] = e.message();
            return;
        }
        for (int i; (i = next++) < parts.size();) {
            bool d = false;
            failures[i] = rows(c, parts[i].toUtf8(), found[i], &d);
            damaged[i] = d;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back(work);
    for (std::thread &t : threads)
        t.join();

    QStringList findings;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // A part that stops on a damaged page tells it as a finding. (SQLite may give several
        // findings in one row, a line each.)
        if (!failures[i].isEmpty() && !damaged[i])
            throw Error(QString("Проверка %1 не удалась: %2").arg(native(path), failures[i]));
        addFindings(findings, found[i]);
        if (!failures[i].isEmpty() && !findings.contains(failures[i]))
            findings << failures[i];
    }
    return findings.isEmpty() ? QStringList{"ok"} : findings;
}

} // namespace

QStringList integrityCheck(const QString &path)
{
    return readForCheck(path, [&](bool immutable) { return integrityCheckOf(path, immutable); });
}

OutputRules targetRules()
{
    OutputRules rules;
    rules.what = "резервной копии";
    rules.ownerOnly = true;
    rules.mayBeDevice = false;
    return rules;
}

void copy(const QString &source, const QString &target,
          const std::function<void(int, int)> &progress)
{
    // Only the shop's own databases, told without writing to them or beside them: another
    // program's file, a newer version's, a folder are refused as they are.
    DatabaseFile::recognise(source);
    const QFileInfo info(target);
    if (!info.absoluteDir().exists())
        throw Error(QString("Папка %1 не найдена").arg(native(info.absolutePath())));
    // Built in a temporary file of the owner alone beside the target, put in place only when
    // it has passed the check, and never over anything already there.
    OutputFile out(target, targetRules());
    const QString tmp = out.temporaryPath();

    {
        Connection from, to;
        const QByteArray src = QFile::encodeName(source), dst = QFile::encodeName(tmp);
        if (sqlite3_open_v2(src.constData(), &from.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw Error(QString("Не удаётся открыть %1: %2").arg(native(source), from.error()));
        sqlite3_busy_timeout(from.db, 5000);
        if (sqlite3_open_v2(dst.constData(), &to.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw Error(QString("Не удаётся создать %1: %2").arg(native(tmp), to.error()));
        // The copy is a temporary file until it is checked and renamed: it needs no journal
        // and no sync at every step, only one at the end.
        sqlite3_exec(to.db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                     nullptr);
        sqlite3_backup *b = sqlite3_backup_init(to.db, "main", from.db, "main");
        if (!b)
            throw Error(QString("Копия не начата: %1").arg(to.error()));
        int rc;
        // Shown progress wants a few thousand pages a step (a write by someone else between
        // steps restarts the copy, so it still shows one moment); without it, one step.
        const int pagesPerStep = progress ? 4096 : -1;
        while ((rc = sqlite3_backup_step(b, pagesPerStep)) == SQLITE_OK || rc == SQLITE_BUSY ||
               rc == SQLITE_LOCKED) {
            if (rc != SQLITE_OK)
                sqlite3_sleep(50);
            if (progress)
                progress(sqlite3_backup_pagecount(b) - sqlite3_backup_remaining(b),
                         sqlite3_backup_pagecount(b));
        }
        const int finished = sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE || finished != SQLITE_OK)
            throw Error(QString("Копия не сделана: %1").arg(to.error()));
        // The copy stands alone: its write-ahead log folded in.
        sqlite3_exec(to.db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    {
        QFile f(tmp);
        if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0)
            throw Error(QString("Не удаётся записать на диск %1").arg(native(tmp)));
    }
    const QStringList check = integrityCheck(tmp);
    if (check != QStringList{"ok"})
        throw Error(QString("Копия не прошла проверку: %1").arg(check.join("; ")));
    QFile::remove(tmp + "-wal");
    QFile::remove(tmp + "-shm");
    out.place();
}

QList<QDate> keptDays(QList<QDate> days, const Rotation &rotation)
{
    std::sort(days.begin(), days.end(), std::greater<QDate>());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    QSet<QDate> kept;
    // For each period, newest first: the newest copy of each of its last so many spans.
    const auto keep = [&](int count, const std::function<qint64(const QDate &)> &span) {
        qint64 last = std::numeric_limits<qint64>::min();
        for (const QDate &d : std::as_const(days)) {
            if (count <= 0)
                break;
            if (span(d) == last)
                continue;
            last = span(d);
            kept.insert(d);
            --count;
        }
    };
    keep(rotation.daily, [](const QDate &d) { return d.toJulianDay(); });
    keep(rotation.weekly, [](const QDate &d) { return d.toJulianDay() - (d.dayOfWeek() - 1); });
    keep(rotation.monthly, [](const QDate &d) { return qint64(d.year()) * 12 + d.month(); });
    QList<QDate> out;
    for (const QDate &d : std::as_const(days))
        if (kept.contains(d))
            out << d;
    return out;
}

QString dailyName(const QString &database, const QDate &day)
{
    return QString("%1-%2.sqlite.gz")
        .arg(QFileInfo(database).completeBaseName(), day.toString(Qt::ISODate));
}

void compress(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QString("Не удаётся прочитать %1: %2").arg(native(source), in.errorString()));
    // The fastest level: a shop's pages shrink to about a third at it, and a copy of
    // gigabytes is done in minutes, not tens of minutes.
    gzFile out = gzopen(QFile::encodeName(target).constData(), "wb1");
    if (!out)
        throw Error(QString("Не удаётся создать %1").arg(native(target)));
    gzbuffer(out, 1 << 20);
    std::vector<char> buffer(1 << 20);
    bool written = true;
    qint64 n;
    while (written && (n = in.read(buffer.data(), qint64(buffer.size()))) > 0)
        written = gzwrite(out, buffer.data(), unsigned(n)) == int(n);
    const bool closed = gzclose(out) == Z_OK;
    if (n < 0 || !written || !closed) {
        QFile::remove(target);
        throw Error(QString("Копия не сжата: не удаётся записать %1").arg(native(target)));
    }
    QFile f(target);
    if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0) {
        QFile::remove(target);
        throw Error(QString("Не удаётся записать на диск %1").arg(native(target)));
    }
}

DailyCopy dailyCopy(const QString &database, const QString &folder, const QDate &today,
                    const Rotation &rotation, const FreeSpace &freeSpace)
{
    const FreeSpace room =
        freeSpace ? freeSpace : [](const QString &f) { return QStorageInfo(f).bytesAvailable(); };
    if (!QDir().mkpath(folder))
        throw Error(QString("Не удаётся создать папку копий %1").arg(native(folder)));
    const QDir dir(folder);
    const QString base = QFileInfo(database).completeBaseName();
    // Only the program's own daily copies of this database are counted and removed: the
    // compressed ones and the uncompressed ones of earlier versions.
    const QRegularExpression daily("^" + QRegularExpression::escape(base) +
                                   "-(\\d{4}-\\d{2}-\\d{2})\\.sqlite(\\.gz)?$");
    const auto copies = [&] {
        QHash<QDate, QStringList> byDay;
        for (const QString &f : dir.entryList(QDir::Files, QDir::Name))
            if (const auto m = daily.match(f); m.hasMatch())
                byDay[QDate::fromString(m.captured(1), Qt::ISODate)] << f;
        return byDay;
    };
    const auto mb = [](qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); };

    DailyCopy result;
    const QString path = dir.filePath(dailyName(database, today));
    qint64 copySize = 0;
    if (QFileInfo::exists(path)) {
        copySize = QFileInfo(path).size();
    } else {
        // The room it takes: the database's pages while they are compressed, and the copy,
        // estimated by the last copy made (a third of the database before the first).
        const qint64 size = QFileInfo(database).size() + QFileInfo(database + "-wal").size();
        qint64 estimate = size / 3;
        QDate newest;
        const QHash<QDate, QStringList> earlier = copies();
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
            for (const QString &f : it.value())
                if (f.endsWith(".gz") && (!newest.isValid() || it.key() > newest)) {
                    newest = it.key();
                    estimate = QFileInfo(dir.filePath(f)).size();
                }
        const qint64 free = room(folder);
        if (free >= 0 && free < size + estimate)
            throw Error(QString("На диске папки копий %1 нет места для копии: нужно около %2 МБ, "
                                "свободно %3 МБ")
                            .arg(native(folder), mb(size + estimate), mb(free)));
        // Under the rules of every backup: never over a file or through a link at its name,
        // built in a temporary file of the owner alone beside it.
        OutputFile out(path, targetRules());
        const QString plain = out.temporaryPath() + ".sqlite";
        struct Cleanup
        {
            QString path;
            ~Cleanup() { removeCopy(path); }
        } cleanup{plain};
        copy(database, plain);
        compress(plain, out.temporaryPath());
        removeCopy(plain);
        out.place();
        result.made = path;
        copySize = QFileInfo(path).size();
    }

    const QHash<QDate, QStringList> all = copies();
    const QList<QDate> kept = keptDays(all.keys(), rotation);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        for (const QString &f : it.value()) {
            // Of a day kept, its compressed copy stays (the uncompressed one only when it is
            // the day's only copy).
            const bool keep =
                kept.contains(it.key()) && (f.endsWith(".gz") || !it.value().contains(f + ".gz"));
            if (!keep && QFile::remove(dir.filePath(f)))
                result.removed << f;
        }
    }
    result.removed.sort();

    // The copies still to come before the rotation lets old ones go, each about as large as
    // this one.
    const qint64 toCome =
        qint64(std::max<qsizetype>(rotation.copies() - kept.size(), 0)) * copySize;
    const qint64 free = room(folder);
    if (free >= 0 && free < toCome + QFileInfo(database).size())
        result.warning =
            QString("На диске папки копий %1 кончается место: свободно %2 МБ, "
                    "копиям, которые ещё будут храниться, нужно около %3 МБ")
                .arg(native(folder), mb(free), mb(toCome + QFileInfo(database).size()));
    return result;
}

} // namespace kadrix::Backup
