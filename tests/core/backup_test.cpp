// The integrity check of a copy, run in parts side by side: it must find whatever SQLite's own
// whole-file check finds.

#include "core/backup.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace kadrix::test
