// The database file as other tools see it: a plain SQLite file that the stock sqlite3 tool
// can check, write, dump and restore; the upgrade of a version-1 file; files that are refused
// are left exactly as they were.

#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/store/schema.h"
#include "core/store/statistics.h"
#include "support/tempdatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace kadrix;

namespace {

// Runs the stock sqlite3 tool on the file; its standard output, trimmed.
QString sqliteTool(const QString &file, const QString &sql, const QByteArray &input = {})
{
    const QString tool = QStandardPaths::findExecutable("sqlite3");
    if (tool.isEmpty()) {
        ADD_FAILURE() << "the sqlite3 command-line tool is missing (scripts/install-deps)";
        return {};
    }
    QProcess p;
    QStringList args{"-batch", file};
    if (!sql.isEmpty())
        args << sql;
    p.start(tool, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Finds a client by a name prefix in any letter case, as the workspace's search does.
int clientByPrefix(const QString &prefix)
{
    Table t("klient.DB");
    t.setIndexName("Klname");
    t.open();
    if (!t.locate("Klname", prefix, LocateOption::CaseInsensitive | LocateOption::PartialKey))
        return -1;
    return t.fieldByName("Kodkl")->asInteger();
}

QStringList schemaNames(const QString &file, const char *type)
{
    return sqliteTool(file, QString("SELECT name FROM sqlite_master WHERE type = '%1' AND name "
                                    "NOT LIKE 'sqlite_%' ORDER BY name")
                                .arg(type))
        .split('\n', Qt::SkipEmptyParts);
}

class StoreFileTest : public test::TempDatabase
{
protected:
    void addClients()
    {
        const QStringList names = {"Петров", "иванова", "Иванов", "Сидоров", "Абрамов"};
        for (int i = 0; i < names.size(); ++i)
            Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (?, ?, 'S')",
                           {i + 1, names[i]});
    }
    // Rows whose folded copy is not the fold of their text.
    static int staleCopies()
    {
        return Database::scalar("SELECT (SELECT COUNT(*) FROM klient WHERE Klname_fold IS NOT "
                                "kfold(Klname)) + (SELECT COUNT(*) FROM sklad WHERE Art_fold IS "
                                "NOT kfold(Art) OR Kart_fold IS NOT kfold(Kart))")
            .toInt();
    }
};

// The row id is the table's INTEGER PRIMARY KEY, and no index of the file calls a function of
// the program; the data model still sees only its fields.
TEST_F(StoreFileTest, HiddenRowIdAndPlainIndexes)
{
    KADRIX_FILE_ONLY();
    for (const TableDef &t : Schema::tables()) {
        EXPECT_EQ(Database::scalar("SELECT name FROM pragma_table_info(?) WHERE pk = 1", {t.name})
                      .toString(),
                  "rowid")
            << t.name.toStdString();
        Table table(t.name);
        table.open();
        EXPECT_EQ(table.fieldCount(), t.fields.size());
    }
    EXPECT_EQ(
        Database::scalar("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%kfold%'").toInt(), 0);
}

// Raw SQL of the program, the table engine, REPLACE and case-only renames all leave the
// folded copies true.
TEST_F(StoreFileTest, EveryWriteOfTheProgramKeepsTheCopiesTrue)
{
    KADRIX_FILE_ONLY();
    addClients();
    Database::exec("UPDATE klient SET Klname = 'Жуков' WHERE Kodkl = 1");
    Database::exec("UPDATE klient SET Klname = 'ИВАНОВА' WHERE Kodkl = 2"); // same fold
    Database::exec("INSERT OR REPLACE INTO klient (rowid, Kodkl, Klname) VALUES (3, 3, 'Ёлкин')");
    Database::exec("INSERT INTO sklad (Kart, Art) VALUES ('ab1', 'Рамка'), ('AB2', NULL)");
    Database::exec("UPDATE sklad SET Art = 'АЛЬБОМ', Kart = 'Zx' WHERE Kart = 'ab1'");
    Table t("klient.DB");
    t.open();
    ASSERT_TRUE(t.locate("Kodkl", 4));
    t.edit();
    t.fieldByName("Klname")->setValue("Ступин");
    t.post();
    t.append();
    t.fieldByName("Kodkl")->setValue(9);
    t.fieldByName("Klname")->setValue("Щукин");
    t.post();
    EXPECT_EQ(staleCopies(), 0);
    EXPECT_EQ(clientByPrefix("жук"), 1);
    EXPECT_EQ(clientByPrefix("ёЛК"), 3);
    EXPECT_EQ(clientByPrefix("ступ"), 4);
    EXPECT_EQ(clientByPrefix("щУ"), 9);
    EXPECT_EQ(clientByPrefix("сидоров"), -1);

    Table f("klient.DB");
    f.setFilter("Klname = 'иванов*'");
    f.setFilterCaseInsensitive(true);
    f.setFiltered(true);
    f.open();
    EXPECT_EQ(f.recordCount(), 1); // ИВАНОВА; Иванов became Ёлкин
}

// The stock tool checks the file, inserts a client and renames one; the program finds both by
// a prefix in any letter case at its next start.
TEST_F(StoreFileTest, StockToolWritesClientsTheProgramFindsAtItsNextStart)
{
    KADRIX_FILE_ONLY();
    addClients();
    Database::close();
    sqliteTool(path(), "INSERT INTO klient (Kodkl, Klname, kltype) VALUES (77, 'Щукина', 'S');"
                       "UPDATE klient SET Klname = 'Яковлев' WHERE Kodkl = 5;");
    EXPECT_EQ(sqliteTool(path(), "PRAGMA integrity_check"), "ok");
    Database::open(path());
    EXPECT_EQ(clientByPrefix("щУКин"), 77);
    EXPECT_EQ(clientByPrefix("яковл"), 5);
    EXPECT_EQ(clientByPrefix("абрам"), -1);
    EXPECT_EQ(staleCopies(), 0);
    Database::close();
    EXPECT_EQ(sqliteTool(path(), "PRAGMA integrity_check"), "ok");
}

// VACUUM keeps the row ids; .dump restored into a new file keeps every index and trigger, and
// the program opens the copy.
TEST_F(StoreFileTest, VacuumDumpAndRestoreKeepRowsAndIndexes)
{
    KADRIX_FILE_ONLY();
    addClients();
    Database::exec("DELETE FROM klient WHERE Kodkl IN (1, 3)");
    const QString ids = "2|2\n4|4\n5|5";
    Database::close();
    sqliteTool(path(), "VACUUM");
    EXPECT_EQ(sqliteTool(path(), "SELECT rowid, Kodkl FROM klient ORDER BY rowid"), ids);

    QTemporaryDir dir;
    const QString copy = dir.filePath("restored.sqlite");
    const QString dump = sqliteTool(path(), ".dump");
    sqliteTool(copy, {}, dump.toUtf8());
    EXPECT_EQ(sqliteTool(copy, "PRAGMA integrity_check"), "ok");
    for (const char *type : {"table", "index", "trigger"})
        EXPECT_EQ(schemaNames(copy, type), schemaNames(path(), type)) << type;
    EXPECT_EQ(
        schemaNames(path(), "index").size(),
        Schema::createStatements().filter(QRegularExpression("^CREATE (UNIQUE )?INDEX")).size());
    EXPECT_EQ(sqliteTool(copy, "SELECT rowid, Kodkl FROM klient ORDER BY rowid"), ids);

    Database::open(copy);
    EXPECT_EQ(Database::schemaVersion(), Schema::Version);
    EXPECT_EQ(clientByPrefix("ИВАНОВА"), 2);
}

// A version-1 file, made with the version-1 schema and the program's old kfold(), is upgraded
// at start-up: every row is kept under its row id, the indexes no longer need the program.
TEST_F(StoreFileTest, UpgradeFromVersionOneKeepsEveryRow)
{
    KADRIX_FILE_ONLY();
    QTemporaryDir dir;
    const QString old = dir.filePath("v1.sqlite");
    {
        QFile ddl(KADRIX_TEST_DIR "/fixtures/schema-v1.sql");
        ASSERT_TRUE(ddl.open(QIODevice::ReadOnly));
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(old.toUtf8().constData(), &db), SQLITE_OK);
        const auto lower = [](sqlite3_context *ctx, int, sqlite3_value **argv) {
            if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
                return sqlite3_result_null(ctx);
            const QByteArray s =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])))
                    .toLower()
                    .toUtf8();
            sqlite3_result_text(ctx, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        };
        sqlite3_create_function(db, "kfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, lower,
                                nullptr, nullptr);
        const QByteArray sql = "PRAGMA journal_mode=WAL;" + ddl.readAll() +
                               "INSERT INTO users (UserId, UserName) VALUES (1, 'admin');"
                               "INSERT INTO genauto VALUES (41);"
                               "INSERT INTO klient (Kodkl, Klname) VALUES (1, 'Петров'), "
                               "(2, 'иванова'), (3, 'Иванов'), (4, NULL);"
                               "DELETE FROM klient WHERE Kodkl = 2;"
                               "INSERT INTO sklad (Kart, Art, Kol) VALUES ('f1', 'Фотоальбом', 3);"
                               "INSERT INTO hisfoto (Kodkl, Ko, Cena, Data) "
                               "VALUES (3, 41, 12.5, '2026-03-01');"
                               "PRAGMA user_version=1;";
        char *error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
        sqlite3_close(db);
    }
    Database::close();
    Database::open(old);
    EXPECT_EQ(Database::schemaVersion(), Schema::Version);
    QSqlQuery q = Database::exec("SELECT rowid, Kodkl, Klname, Klname_fold FROM klient "
                                 "ORDER BY rowid");
    QStringList rows;
    while (q.next())
        rows << QString("%1 %2 %3 %4")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toString());
    EXPECT_EQ(rows, QStringList({"1 1 Петров петров", "3 3 Иванов иванов", "4 4  "}));
    EXPECT_EQ(Database::scalar("SELECT Art_fold || Kart_fold || Kol FROM sklad").toString(),
              "фотоальбомf13");
    EXPECT_EQ(Database::scalar("SELECT Cena FROM hisfoto WHERE Ko = 41").toDouble(), 12.5);
    EXPECT_EQ(Database::scalar("SELECT AUTO FROM genauto").toInt(), 41);
    EXPECT_EQ(clientByPrefix("ИВ"), 3);
    EXPECT_EQ(
        Database::scalar("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%kfold%'").toInt(), 0);
    Database::close();
    EXPECT_EQ(sqliteTool(old, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(schemaNames(old, "index"), schemaNames(path(), "index"));
    EXPECT_EQ(schemaNames(old, "trigger"), schemaNames(path(), "trigger"));
}

// A version-2 file gets the indexes on the payment flags its rows are filtered by, and keeps
// its rows.
TEST_F(StoreFileTest, UpgradeFromVersionTwoAddsThePaymentIndexes)
{
    KADRIX_FILE_ONLY();
    Database::exec("INSERT INTO hisfoto (Kodkl, Ko, Oplata) VALUES (1, 7, 0)");
    Database::close();
    sqliteTool(path(), "DROP INDEX hisfoto_by_oplata; DROP INDEX prosklad_by_oplata; "
                       "PRAGMA user_version=2;");
    Database::open(path());
    EXPECT_EQ(Database::schemaVersion(), Schema::Version);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                               "('hisfoto_by_oplata', 'prosklad_by_oplata')")
                  .toInt(),
              2);
    EXPECT_EQ(Database::scalar("SELECT Ko FROM hisfoto WHERE Oplata = 0").toInt(), 7);
}

// A store of the version before gets the indexes the sums of a period are read from when the
// program opens it, with the planner's figures of them, and keeps its rows.
TEST_F(StoreFileTest, UpgradeFromVersionSevenAddsTheIndexesOfTheSums)
{
    const QStringList indexes = {"hisfoto_day_sums", "hisfoto_paid_sums", "prosklad_day_sums",
                                 "prosklad_paid_sums"};
    Database::exec("INSERT INTO hisfoto (Kodkl, Ko, Oplata, Data) VALUES (1, 7, 1, ?)",
                   {QDate(2026, 1, 1)});
    for (const QString &index : indexes)
        Database::exec(QString("DROP INDEX \"%1\"").arg(index));
    for (const QString &sql : Database::dialect().writeVersion(7))
        Database::exec(sql);
    Database::close();
    Database::open(path());
    EXPECT_EQ(Database::schemaVersion(), Schema::Version);
    const bool server = Database::dialect().isServer();
    for (const QString &index : indexes) {
        EXPECT_EQ(Database::scalar(server ? "SELECT COUNT(*) FROM pg_indexes WHERE indexname = ?"
                                          : "SELECT COUNT(*) FROM sqlite_master WHERE name = ?",
                                   {index})
                      .toInt(),
                  1)
            << index.toStdString();
        if (!server && index.startsWith("hisfoto"))
            EXPECT_FALSE(
                Database::scalar("SELECT stat FROM sqlite_stat1 WHERE idx = ?", {index}).isNull())
                << index.toStdString();
    }
    if (server)
        EXPECT_FALSE(Database::scalar("SELECT last_analyze FROM pg_stat_user_tables WHERE relname "
                                      "= 'hisfoto'")
                         .isNull());
    EXPECT_EQ(Database::scalar("SELECT Ko FROM hisfoto WHERE Oplata = 1").toInt(), 7);
}

// The planner chooses its indexes by the figures of the rows (sqlite_stat1): a file upgraded
// from an earlier version, and one of this version made without them, gets them when the
// program opens it; a table that grew by more than a quarter gets them again at the daily
// look, and one that did not is left alone.
TEST_F(StoreFileTest, OpenedFilesGetThePlannersFiguresOfTheirRows)
{
    KADRIX_FILE_ONLY();
    const auto addOrders = [](int from, int count) {
        Transaction tx;
        for (int i = from; i < from + count; ++i)
            Database::exec("INSERT INTO hisfoto (Kodkl, Ko, Oplata, Dataopl) VALUES (1, ?, 1, ?)",
                           {i, QDate(2026, 1, 1).addDays(i % 50)});
        tx.commit();
    };
    const auto figures = [](const char *index) {
        return Database::scalar("SELECT stat FROM sqlite_stat1 WHERE idx = ?", {index}).toString();
    };
    addOrders(1, 200);
    for (const int version : {4, Schema::Version}) {
        Database::close();
        sqliteTool(path(),
                   QString("DROP TABLE sqlite_stat1; PRAGMA user_version=%1;").arg(version));
        Database::open(path());
        EXPECT_EQ(Database::schemaVersion(), Schema::Version);
        EXPECT_EQ(figures("hisfoto_by_dataopl"), "200 4") << version;
        EXPECT_EQ(figures("hisfoto_by_oplata"), "200 200") << version;
    }
    addOrders(201, 40); // a fifth more: left alone
    EXPECT_FALSE(Statistics::refresh().contains("hisfoto"));
    EXPECT_EQ(figures("hisfoto_by_dataopl"), "200 4");
    addOrders(241, 60); // half as many again
    EXPECT_TRUE(Statistics::refresh().contains("hisfoto"));
    EXPECT_EQ(figures("hisfoto_by_dataopl"), "300 6");
    EXPECT_TRUE(Statistics::refresh().isEmpty());
}

// A file that is refused is left byte for byte as it was, with nothing made beside it; the
// message says what the file is.
TEST_F(StoreFileTest, RefusedFilesAreNotTouched)
{
    KADRIX_FILE_ONLY();
    Database::close();
    QTemporaryDir dir;
    const auto make = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString empty = make("empty.sqlite", {});
    const QString text = make("notes.sqlite", "not a database at all");
    const QString foreign = dir.filePath("foreign.sqlite");
    sqliteTool(foreign, "CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT);"
                        "INSERT INTO photos (name) VALUES ('a');");
    const QString newer = dir.filePath("newer.sqlite");
    QFile::copy(path(), newer);
    sqliteTool(newer, QString("PRAGMA user_version=%1").arg(Schema::Version + 1));
    QDir(dir.path()).mkdir("folder.sqlite");

    const QList<QPair<QString, QString>> cases = {
        {empty, "пуст"},
        {text, "не является базой данных Кадрикс"},
        {foreign, "не является базой данных Кадрикс"},
        {newer, "более новой версией программы"},
        {dir.filePath("folder.sqlite"), "папка"},
        {dir.filePath("missing.sqlite"), "не найдена"},
    };
    for (const auto &[file, message] : cases) {
        const QByteArray before = digest(file);
        const QStringList beside =
            QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const bool readOnly : {false, true}) {
            try {
                readOnly ? Database::openReadOnly(file) : Database::open(file);
                ADD_FAILURE() << file.toStdString() << " was opened";
            } catch (const Error &e) {
                EXPECT_TRUE(e.message().contains(message))
                    << file.toStdString() << ": " << e.message().toStdString();
            }
            EXPECT_FALSE(Database::isOpen());
            EXPECT_EQ(digest(file), before) << file.toStdString();
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                      beside)
                << file.toStdString();
        }
    }
    EXPECT_EQ(sqliteTool(foreign, "PRAGMA journal_mode"), "delete");
}

// A report's read-only connection writes nothing: the file stays as it was.
TEST_F(StoreFileTest, ReadOnlyOpenWritesNothing)
{
    KADRIX_FILE_ONLY();
    addClients();
    Database::close();
    const QByteArray before = digest(path());
    Database::openReadOnly(path());
    EXPECT_TRUE(Database::isReadOnly());
    EXPECT_EQ(clientByPrefix("сидор"), 4);
    EXPECT_THROW(Database::exec("UPDATE klient SET Kolfilm = 1"), Error);
    Database::close();
    EXPECT_EQ(digest(path()), before);
}

} // namespace
