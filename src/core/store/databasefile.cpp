#include "databasefile.h"

#include "core/store/dialect.h"
#include "core/error.h"
#include "core/store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <sqlite3.h>

namespace kadrix::DatabaseFile {

namespace {

// The tables every version of the schema has: a file with them and a version is ours.
const char *const CoreTables[] = {"users", "genauto", "klient", "counter", "genguide"};

[[noreturn]] void notOurs(const QString &path)
{
    throw Error(QString("Файл %1 не является базой данных Кадрикс.").arg(path));
}

bool hasLog(const QString &path)
{
    const QFileInfo wal(path + "-wal");
    return wal.exists() && wal.size() > 0;
}

// A read-only connection for looking at the file, closed when it goes: taken as immutable
// (the file alone, no lock taken, nothing made beside it), or joining the programs at work on
// it through its log.
class Reader
{
public:
    Reader(const QString &path, bool immutable) : m_path(path)
    {
        const QString query = immutable ? "mode=ro&immutable=1" : "mode=ro";
        const int rc = sqlite3_open_v2(uri(path, query).toUtf8().constData(), &m_db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
    }
    ~Reader() { sqlite3_close_v2(m_db); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    [[noreturn]] void fail(int rc) const
    {
        const QString detail =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw Error(openFailure(m_path, rc & 0xff, detail));
    }

    // The rows of a statement's first column as texts.
    QStringList column(const char *sql, const QString &argument = {}) const
    {
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        const QByteArray arg = argument.toUtf8();
        if (!argument.isNull())
            sqlite3_bind_text(st, 1, arg.constData(), int(arg.size()), SQLITE_TRANSIENT);
        QStringList out;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(rc);
        return out;
    }

private:
    QString m_path;
    sqlite3 *m_db = nullptr;
};

} // namespace

QString uri(const QString &path, const QString &query)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

bool readOnlyNeedsImmutable(const QString &path)
{
    return !QFileInfo::exists(path + "-wal") &&
           !QFileInfo(QFileInfo(path).absolutePath()).isWritable();
}

QString openFailure(const QString &path, int code, const QString &detail)
{
    switch (code) {
    case SQLITE_NOTADB:
        return QString("Файл %1 не является базой данных Кадрикс.").arg(path);
    case SQLITE_CORRUPT:
        return QString("Файл базы данных %1 повреждён (%2); восстановите его из резервной копии.")
            .arg(path, detail);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
        return QString("Не удалось открыть базу данных %1: нет доступа к файлу или к его папке "
                       "(права, диск только для чтения).")
            .arg(path);
    case SQLITE_IOERR:
        return QString("Не удалось прочитать базу данных %1: ошибка чтения с диска (%2).")
            .arg(path, detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QString("База данных %1 занята другой программой; повторите позже.").arg(path);
    case SQLITE_FULL:
        return QString("Нет места на диске для базы данных %1.").arg(path);
    default:
        return QString("Не удалось открыть базу данных %1: %2").arg(path, detail);
    }
}

namespace {

// What the schema of a file tells: one of ours (of the version found), another program's or a
// newer version's (refused, in those words), or nothing yet (no table at all: a file read
// without its log may have its first pages only there).
struct Reading
{
    enum { Ours, Refused, Unsure } verdict = Unsure;
    Probe probe;
    QString refusal;
};

Reading analyse(const QString &path, const Reader &db)
{
    const Dialect &sql = Dialect::sqlite();
    Reading r;
    Probe &p = r.probe;
    p.version = db.column(sql.readVersion().toUtf8().constData()).value(0).toInt();
    const QStringList names = db.column(sql.listTables().toUtf8().constData());
    QSet<QString> tables;
    for (const QString &n : names)
        tables.insert(n.toLower());
    const auto refuse = [&](const QString &why) {
        r.verdict = Reading::Refused;
        r.refusal = why;
        return r;
    };
    const QString notOurs = QString("Файл %1 не является базой данных Кадрикс.").arg(path);
    if (p.version > Schema::Version)
        return refuse(QString("База данных %1 создана более новой версией программы (версия "
                              "схемы %2, эта программа знает версии до %3); файл не изменён.")
                          .arg(path)
                          .arg(p.version)
                          .arg(Schema::Version));
    if (tables.isEmpty() && p.version == 0)
        return r;
    for (const char *t : CoreTables)
        if (!tables.contains(t))
            return refuse(notOurs);
    if (p.version <= 0) {
        // A schema without its version: every table there, and the hidden columns tell which.
        // (The journal came with version 4 and its totals and head with 5: an older file
        // has none.)
        for (const TableDef &t : Schema::tables())
            if (!tables.contains(t.name) && !t.name.startsWith("journal"))
                return refuse(notOurs);
        const QStringList cols = db.column(sql.listColumns().toUtf8().constData(), "klient");
        p.version = tables.contains("journalhead") ? 5
                    : tables.contains("journal")   ? 4
                    : cols.contains("Klname_fold") ? 2
                                                   : 1;
        p.unstamped = true;
    }
    r.verdict = Reading::Ours;
    return r;
}

Probe verdict(const QString &path, const Reading &r)
{
    if (r.verdict == Reading::Refused)
        throw Error(r.refusal);
    if (r.verdict == Reading::Unsure)
        notOurs(path);
    return r.probe;
}

} // namespace

Probe recognise(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QString("База данных не найдена: %1").arg(path));
    if (info.isDir())
        throw Error(QString("%1 — это папка, а не файл базы данных.").arg(path));
    if (!info.isFile())
        throw Error(
            QString("%1 — не обычный файл (устройство или канал), а не база данных.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QString("Нет права читать файл %1.").arg(path));
    const QByteArray header = file.read(100);
    file.close();
    // A WAL database can have its first pages only in the log yet (a crash right after it was
    // made): then SQLite decides.
    if (!hasLog(path)) {
        if (header.isEmpty())
            throw Error(QString("Файл %1 пуст: это не база данных Кадрикс.").arg(path));
        if (!header.startsWith(QByteArray("SQLite format 3", 16)))
            notOurs(path);
    }

    if (!hasLog(path)) {
        // Without a log no program has the file open (SQLite removes the log when the last
        // connection closes): the file alone tells everything, read as immutable.
        const Reader db(path, true);
        return verdict(path, analyse(path, db));
    }
    // A log is beside it: a program may be at work on the file, or was killed at work. The
    // file alone is read first, as immutable: one that is plainly another program's, or a
    // newer version's, is refused without joining its writers (which would make a
    // shared-memory file beside it, or rebuild its index of the log). One of ours is read
    // again with its log, which holds its latest version.
    Reading alone;
    try {
        const Reader db(path, true);
        alone = analyse(path, db);
    } catch (const Error &) {
        // (Read between the writes of a program copying its log into the file: unsure.)
    }
    if (alone.verdict == Reading::Refused)
        throw Error(alone.refusal);
    const Reader db(path, false);
    return verdict(path, analyse(path, db));
}

} // namespace kadrix::DatabaseFile
