#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/password.h"
#include "core/store/schema.h"
#include "support/tempdatabase.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace kadrix;

namespace {

class DatabaseTest : public test::TempDatabase
{
};

TEST_F(DatabaseTest, TwentyFourTablesInDeclaredFieldOrder)
{
    EXPECT_EQ(Schema::tables().size(), 27);
    for (const TableDef &t : Schema::tables()) {
        QSqlQuery q = Database::exec(Database::dialect().listColumns(), {t.name});
        QStringList cols;
        while (q.next())
            cols << q.value(0).toString().toLower(); // the server's are in lower case
        // The fields in their order, then the hidden row id, the hidden columns and the folded
        // copies.
        QStringList expected;
        for (const FieldDef &f : t.fields)
            expected << f.name.toLower();
        expected << "rowid";
        for (const FieldDef &f : Schema::hiddenColumns(t))
            expected << f.name.toLower();
        for (const QString &f : Schema::foldedFields(t))
            expected << f.toLower() + "_fold";
        EXPECT_EQ(cols, expected) << t.name.toStdString();
    }
    EXPECT_EQ(Database::schemaVersion(), Schema::Version);
    if (!test::onServer()) {
        EXPECT_EQ(Database::scalar("PRAGMA journal_mode").toString(), "wal");
    }
}

TEST_F(DatabaseTest, StartingRows)
{
    EXPECT_EQ(Database::scalar("SELECT AUTO FROM genauto").toInt(), 0);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM genguide").toInt(), 2);
    EXPECT_EQ(Database::scalar("SELECT Procent FROM bonus WHERE Kbonus = 1").toDouble(), 0.0);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM ttfoto WHERE Kodtarif = 3").toInt(), 1);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM typekl WHERE Kltype = 'S'").toInt(), 1);
    EXPECT_EQ(Database::scalar("SELECT Foto + Film FROM counter").toInt(), 0);
    QSqlQuery u = Database::exec("SELECT UserName, Passw, UserType, Dopusk FROM users");
    ASSERT_TRUE(u.next());
    EXPECT_EQ(u.value(0).toString(), "admin");
    EXPECT_NE(u.value(1).toString(), "secret");
    EXPECT_TRUE(Password::verify(u.value(1).toString(), "secret"));
    EXPECT_FALSE(Password::verify(u.value(1).toString(), "Secret"));
    EXPECT_EQ(u.value(2).toString(), "A");
    EXPECT_EQ(u.value(3).toInt(), 1);
}

TEST_F(DatabaseTest, CreateRefusesAnExistingFileAndOpenChecksIt)
{
    Database::close();
    EXPECT_THROW(Database::create(path(), "x", "y"), Error);
    Database::open(path());
    EXPECT_TRUE(Database::isOpen());
    Database::close();

    QTemporaryDir dir;
    const QString other = dir.filePath("other.sqlite");
    EXPECT_THROW(Database::open(other), Error);
    EXPECT_FALSE(QFileInfo::exists(other));
    QFile junk(other);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database");
    junk.close();
    EXPECT_THROW(Database::open(other), Error);
}

// Whole-table deletes go row by row (so the kept row counts stay true); the schema's own
// rows are not held back by that.
TEST_F(DatabaseTest, DeletesAndDropsDoWhatTheySay)
{
    Database::exec("INSERT INTO brak (Data) VALUES ('2026-03-01'), ('2026-03-02')");
    EXPECT_EQ(Database::rowCount("brak"), 2);
    Database::exec("DELETE FROM brak");
    EXPECT_EQ(Database::rowCount("brak"), 0);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM brak").toInt(), 0);
    Database::exec("DROP TABLE brak");
    EXPECT_THROW(Database::exec("SELECT COUNT(*) FROM brak"), Error);
}

// read() keeps one statement per text for the connection: each call sees its own values and
// the rows as they are now, a read of the same text from inside another gets a statement of
// its own, and a statement that failed (or whose table went away) fails again next time.
TEST_F(DatabaseTest, ReadsOfOneTextKeepTheirOwnValuesAndNest)
{
    Database::exec("INSERT INTO brak (Data, B9x13) VALUES ('2026-03-01', 1), ('2026-03-02', 2), "
                   "('2026-03-03', 3)");
    const QString sql = "SELECT B9x13 FROM brak WHERE B9x13 >= ? ORDER BY B9x13";
    auto values = [&](int from) {
        QList<int> out;
        Database::read(sql, {from}, [&](const QSqlQuery &q) { out << q.value(0).toInt(); });
        return out;
    };
    EXPECT_EQ(values(2), QList<int>({2, 3}));
    EXPECT_EQ(values(1), QList<int>({1, 2, 3}));
    Database::exec("DELETE FROM brak WHERE B9x13 = 3");
    EXPECT_EQ(values(2), QList<int>({2}));
    QList<QPair<int, int>> pairs;
    Database::read(sql, {1}, [&](const QSqlQuery &outer) {
        const int a = outer.value(0).toInt();
        Database::read(sql, {a}, [&](const QSqlQuery &inner) {
            pairs << qMakePair(a, inner.value(0).toInt());
        });
    });
    EXPECT_EQ(pairs, (QList<QPair<int, int>>{{1, 1}, {1, 2}, {2, 2}}));
    Database::exec("DROP TABLE brak");
    EXPECT_THROW(values(1), Error);
    EXPECT_THROW(values(1), Error);
}

} // namespace
