// The integrity check of a copy, run in parts side by side: it must find whatever SQLite's own
// whole-file check finds.

#include "core/store/backup.h"

#include "core/error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kadrix::test {

namespace {

// Runs SQL on the file with the stock sqlite3 tool; its output lines.
QStringList sqliteTool(const QString &file, const QString &sql)
{
    const QString tool = QStandardPaths::findExecutable("sqlite3");
    EXPECT_FALSE(tool.isEmpty()) << "the sqlite3 command-line tool is missing";
    QProcess p;
    p.start(tool, {"-batch", file, sql});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// The rotation keeps the newest copy of each of the last days, weeks (Monday to Sunday) and
// months that have one; a copy may stand for several.
TEST(BackupRotationTest, KeepsTheNewestOfEachOfTheLastDaysWeeksAndMonths)
{
    const auto days = [](QDate from, QDate to, int step = 1) {
        QList<QDate> out;
        for (QDate d = from; d <= to; d = d.addDays(step))
            out << d;
        return out;
    };
    struct Case
    {
        const char *what;
        QList<QDate> taken;
        Backup::Rotation rotation;
        QList<QDate> kept;
    };
    const Case cases[] = {
        {"a copy every day of a year, the defaults: 7 days, 3 more weeks, 11 more months",
         days({2025, 3, 16}, {2026, 3, 15}),
         {},
         {{2026, 3, 15}, {2026, 3, 14}, {2026, 3, 13},  {2026, 3, 12},  {2026, 3, 11},
          {2026, 3, 10}, {2026, 3, 9},  {2026, 3, 8},   {2026, 3, 1},   {2026, 2, 22},
          {2026, 2, 28}, {2026, 1, 31}, {2025, 12, 31}, {2025, 11, 30}, {2025, 10, 31},
          {2025, 9, 30}, {2025, 8, 31}, {2025, 7, 31},  {2025, 6, 30},  {2025, 5, 31},
          {2025, 4, 30}}},
        {"gaps: the last days that have a copy",
         days({2026, 1, 5}, {2026, 3, 15}, 10),
         {2, 1, 1},
         {{2026, 3, 6}, {2026, 2, 24}}},
        {"nothing of a period of 0", days({2026, 3, 1}, {2026, 3, 15}), {1, 0, 0}, {{2026, 3, 15}}},
        {"the same day twice counts once",
         {{2026, 3, 15}, {2026, 3, 15}, {2026, 3, 14}},
         {1, 0, 0},
         {{2026, 3, 15}}},
        {"no copies", {}, {}, {}},
    };
    for (const Case &c : cases) {
        QList<QDate> expected = c.kept;
        std::sort(expected.begin(), expected.end(), std::greater<QDate>());
        QList<QDate> given = c.taken;
        std::reverse(given.begin(), given.end());
        EXPECT_EQ(Backup::keptDays(given, c.rotation), expected) << c.what;
    }
}

// A sound file, and files damaged where only one of the parts can see it: an index that no
// longer matches its table (the full check of that table), pages no table owns (the quick
// check of the whole file), and both at once. (Small enough for the whole check's limit of
// 100 findings.)
TEST(BackupCheckTest, PartsFindWhatTheWholeCheckFinds)
{
    const char *const make =
        "CREATE TABLE t(a INTEGER PRIMARY KEY, b, c); CREATE INDEX tb ON t(b); "
        "CREATE TABLE u(x, z); CREATE UNIQUE INDEX ux ON u(x); "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
        "INSERT INTO t(b, c) SELECT i, randomblob(100) FROM n; "
        "INSERT INTO u(x, z) SELECT b, c FROM t; CREATE TABLE gone(y); "
        "INSERT INTO gone SELECT randomblob(3000) FROM t LIMIT 10;";
    const struct
    {
        const char *damage;
        const char *finding; // a line of the whole check's report
    } cases[] = {
        {"", "ok"},
        {"PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = replace(sql, '(b)', '(c)') "
         "WHERE name = 'tb';",
         "missing from index tb"},
        {"PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE name = 'gone';",
         "is never used"},
        {"PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE name = 'gone'; UPDATE "
         "sqlite_schema SET sql = replace(sql, '(x)', '(z)') WHERE name = 'ux';",
         "missing from index ux"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.damage);
        QTemporaryDir dir;
        const QString file = dir.filePath("shop.sqlite");
        sqliteTool(file, make);
        if (*c.damage)
            sqliteTool(file, c.damage);
        QStringList whole = sqliteTool(file, "PRAGMA integrity_check");
        QStringList parts = Backup::integrityCheck(file);
        EXPECT_TRUE(whole.join('\n').contains(c.finding)) << whole.join('\n').toStdString();
        whole.sort();
        parts.sort();
        EXPECT_EQ(parts.join('\n').toStdString(), whole.join('\n').toStdString());
    }
}

// The room on the disk decides, by the figure the system would give: a copy is refused before
// anything is written when the disk cannot hold it while it is made, and taken with a warning
// when what is left would not hold the copies the rotation keeps to come.
TEST(DailyCopyTest, TheDiskOfTheCopiesFillingIsRefusedOrWarnedOf)
{
    const QDate today(2026, 3, 15);
    const struct
    {
        const char *what;
        double free; // in sizes of the database
        bool made;
        const char *says; // in the warning or the refusal; "" for neither
    } cases[] = {
        {"room for every copy to come", 100, true, ""},
        {"room for this copy, not for the next", 1.5, true, "кончается место"},
        {"no room for this copy while it is made", 1.1, false, "нет места для копии"},
        {"a disk whose room is not known", -1, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath("foto.sqlite");
        // The tables by which a file is known as a shop's, and random bytes: the compressed
        // copy is as large as the database.
        sqliteTool(file, "CREATE TABLE users(x); CREATE TABLE genauto(x); CREATE TABLE "
                         "klient(x); CREATE TABLE counter(x); CREATE TABLE genguide(x); "
                         "PRAGMA user_version = 1; "
                         "CREATE TABLE t(b); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                         "i + 1 FROM n WHERE i < 300) INSERT INTO t SELECT randomblob(1000) "
                         "FROM n;");
        const qint64 size = QFileInfo(file).size();
        const QString folder = dir.filePath("backups");
        QDir().mkpath(folder);
        const QString earlier = QDir(folder).filePath("foto-2026-03-14.sqlite.gz");
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size / 4, 'x'));
        f.close();
        QStringList asked;
        const Backup::FreeSpace room = [&](const QString &where) {
            asked << where;
            return c.free < 0 ? qint64(-1) : qint64(c.free * size);
        };
        const QString copy = Backup::dailyName(file, today);
        try {
            const Backup::DailyCopy done = Backup::dailyCopy(file, folder, today, {3, 0, 0}, room);
            EXPECT_TRUE(c.made);
            EXPECT_EQ(done.made, QDir(folder).filePath(QFileInfo(copy).fileName()));
            EXPECT_TRUE(done.removed.isEmpty());
            if (*c.says)
                EXPECT_TRUE(done.warning.contains(QString::fromUtf8(c.says)))
                    << done.warning.toStdString();
            else
                EXPECT_TRUE(done.warning.isEmpty()) << done.warning.toStdString();
        } catch (const Error &e) {
            EXPECT_FALSE(c.made) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says)))
                << e.message().toStdString();
        }
        EXPECT_FALSE(asked.isEmpty());
        for (const QString &where : asked)
            EXPECT_EQ(where, folder);
        // Refused, nothing is left behind; the earlier copy stays either way.
        const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(left,
                  c.made ? QStringList({"foto-2026-03-14.sqlite.gz", "foto-2026-03-15.sqlite.gz"})
                         : QStringList({"foto-2026-03-14.sqlite.gz"}));
    }
}

} // namespace kadrix::test
