// Keeping a shop for years from the command line: backups, the check, access restored.

#include "app/runcommand.h"
#include "core/store/backup.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/journal/journal.h"
#include "core/journal/journalhead.h"
#include "core/password.h"
#include "core/settings.h"
#include "support/teststore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

using namespace kadrix;
using ::testing::HasSubstr;

namespace {

int run(const QStringList &args, std::string *out = nullptr, const std::string &input = {})
{
    return test::runCommand(args, out, input);
}

class OperationsCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = test::testDatabase(m_dir, m_server);
        if (m_db.isEmpty())
            GTEST_SKIP() << test::NoTestServer;
        ASSERT_EQ(run({"demo", "--database", m_db, "--admin", "boss", "--clients", "40", "--orders",
                       "300", "--sales", "300", "--movements", "200"},
                      nullptr, "secret12\n"),
                  0);
    }
    void TearDown() override
    {
        Database::close();
        m_server.drop();
        Clock::set({});
        Settings::resetOverrides();
    }
    static void sql(const QString &db, const QString &statements)
    {
        Database::open(db);
        for (const QString &statement : statements.split(';', Qt::SkipEmptyParts))
            Database::exec(statement);
        Database::close();
    }
    QTemporaryDir m_dir;
    test::ScratchServerDatabase m_server;
    QString m_db;
};

// A copy taken while another connection keeps writing is whole: it opens, passes the check,
// and holds one moment of the shop.
TEST_F(OperationsCommandTest, BackupWhileAnotherWriterWorksIsSoundAndNeverOverwrites)
{
    KADRIX_FILE_ONLY();
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    std::thread writer([&] {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(m_db).constData(), &db);
        sqlite3_busy_timeout(db, 5000);
        for (int i = 0; !stop; ++i) {
            const QByteArray s =
                "INSERT INTO rasxkass (Data, Summa, Comment, User) VALUES ('2026-03-15', " +
                QByteArray::number(i) + ", 'writer', 'boss')";
            if (sqlite3_exec(db, s.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                ++written;
        }
        sqlite3_close(db);
    });
    while (written < 20)
        std::this_thread::yield();
    const QString copy = m_dir.filePath("copy.sqlite");
    std::string out;
    const int rc = run({"backup", "--database", m_db, "--to", copy}, &out);
    stop = true;
    writer.join();
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(Backup::integrityCheck(copy), QStringList{"ok"});
    // The copy is sound; what its check finds is only the writer's expenses, which it stored
    // behind the journal's back.
    run({"check", "--database", copy}, &out);
    for (const QString &line : QString::fromStdString(out).split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("Расход")) << line.toStdString();
    Database::open(copy);
    const int inCopy =
        Database::scalar("SELECT COUNT(*) FROM rasxkass WHERE Comment = 'writer'").toInt();
    // One moment: the writer's expenses are a prefix 0, 1, 2 ... of what it stored.
    EXPECT_GT(inCopy, 0);
    EXPECT_EQ(Database::scalar("SELECT MAX(Summa) FROM rasxkass WHERE Comment = 'writer'").toInt(),
              inCopy - 1);
    Database::close();

    const QByteArray before = [&] {
        QFile f(copy);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_EQ(run({"backup", "--database", m_db, "--to", copy}), 2);
    QFile f(copy);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(run({"backup", "--database", m_dir.filePath("none.sqlite"), "--to",
                   m_dir.filePath("x.sqlite")}),
              1);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("x.sqlite")));
}

TEST_F(OperationsCommandTest, CheckFindsEachBrokenRuleAndPassesADemoShop)
{
    std::string out;
    ASSERT_EQ(run({"check", "--database", m_db}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("All checks passed."));
    // The demo's orders and sales are in its journal, one row each.
    Database::open(m_db);
    for (const auto &[table, kind] :
         {std::pair{"hisfoto", Journal::Order}, std::pair{"prosklad", Journal::Sale}})
        EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM journal WHERE Kind = ?", {kind}),
                  Database::scalar(QString("SELECT COUNT(*) FROM %1").arg(table)))
            << table;
    Database::close();

    struct Case
    {
        const char *rule;
        QString breakIt;
        const char *finding;
        bool fileOnly = false; // a server refuses a database without its journal outright
    } cases[] = {
        {"sale without its movement",
         "DELETE FROM hissklad WHERE Koper = 3 AND Ko = (SELECT MIN(Ko) FROM prosklad)",
         "нет движения продажи (Koper 3)"},
        {"return without movement and waybill",
         "UPDATE prosklad SET Back = TRUE, Databack = Data WHERE Ko = (SELECT MAX(Ko) FROM "
         "prosklad WHERE Back = FALSE AND Oplata = TRUE)",
         "нет накладной возврата"},
        {"number used twice",
         "UPDATE hisfoto SET Ko = (SELECT MIN(Ko) FROM prosklad) WHERE Ko = (SELECT MIN(Ko) FROM "
         "hisfoto)",
         "занят 2 операциями"},
        {"stock beside its movements",
         "UPDATE sklad SET Kol = Kol + 1 WHERE Kart = (SELECT MIN(Kart) FROM "
         "hissklad)",
         "не равен итогу его движений"},
        {"order of nobody",
         "UPDATE hisfoto SET Kodkl = 999999 WHERE Ko = (SELECT MAX(Ko) FROM "
         "hisfoto)",
         "нет клиента с кодом 999999"},
        {"newest journal rows removed",
         "DELETE FROM journal WHERE rowid > (SELECT MAX(rowid) - 3 FROM journal)",
         "Протокол: последние строки"},
        {"journal day total changed", "UPDATE journalday SET Kol = Kol + 1 WHERE rowid = 1",
         "Протокол: итоги за"},
        // What the chain alone cannot show: the shop's tables against the journal.
        {"sale deleted", "DELETE FROM prosklad WHERE Ko = (SELECT MIN(Ko) FROM prosklad)",
         "есть в протоколе, но её нет"},
        {"order's amount changed",
         "UPDATE hisfoto SET Cena = Cena + 10 WHERE Ko = (SELECT Ko FROM hisfoto ORDER BY Ko "
         "LIMIT 1 OFFSET 10)",
         ", а в протоколе"},
        {"sale's amount changed",
         "UPDATE prosklad SET Summa = Summa + 10 WHERE Ko = (SELECT Ko FROM prosklad ORDER BY Ko "
         "LIMIT 1 OFFSET 10)",
         ", а в протоколе"},
        {"cash expense deleted",
         "DELETE FROM rasxkass WHERE rowid = (SELECT MIN(rowid) FROM rasxkass)", "а по протоколу"},
        {"operator made an administrator",
         "UPDATE users SET UserType = 'A' WHERE UserId = (SELECT MAX(UserId) FROM users WHERE "
         "UserType <> 'A')",
         "Пользователь"},
        {"payment undone",
         "UPDATE hisfoto SET Oplata = FALSE WHERE Ko = (SELECT MAX(Ko) FROM journal WHERE Kind = "
         "'Оплата' AND Ko IN (SELECT Ko FROM hisfoto))",
         "но операция не оплачена"},
        {"order marked paid without a payment",
         "UPDATE hisfoto SET Oplata = TRUE, Dataopl = Data WHERE Ko = (SELECT MAX(Ko) FROM "
         "hisfoto WHERE Oplata = FALSE AND Free = FALSE)",
         "оплачен, а оплаты нет в протоколе"},
        {"sale marked returned without its journal row",
         "UPDATE prosklad SET Back = TRUE, Databack = Data WHERE Ko = (SELECT MAX(Ko) FROM "
         "prosklad WHERE Back = FALSE AND Oplata = TRUE)",
         ": нет в протоколе"},
        // Last: the copy holds the journal rows of the backups taken before it.
        {"journal row changed", "UPDATE journal SET Summa = 1 WHERE rowid = 1",
         "Протокол: строка 1"},
        // The whole journal removed: its chain holds (there is none), the shop's operations
        // are not in it.
        {"whole journal deleted",
         "DELETE FROM journal; DELETE FROM journalhead; DELETE FROM journalday", "Продажа № "},
        {"journal dropped", "DROP TABLE journal", "Протокол: таблицы journal нет", true},
    };
    if (test::onServer()) { // a journal row to change, as the file's copies have their backups'
        Database::open(m_db);
        Journal::record(Journal::Access, {}, 0, "Проверка");
        Database::close();
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        // Each rule is broken in a copy of the file; a server's database (which the program
        // does not copy) takes the breaks one after another, and its check finds each.
        QString broken = m_db;
        if (!test::onServer()) {
            broken = m_dir.filePath(QString("broken-%1.sqlite").arg(&c - cases));
            ASSERT_EQ(run({"backup", "--database", m_db, "--to", broken}), 0);
        }
        sql(broken, c.breakIt);
        EXPECT_EQ(run({"check", "--database", broken}, &out), 1);
        if (!c.fileOnly || !test::onServer())
            EXPECT_THAT(out, HasSubstr(c.finding));
    }
}

// The head kept beside the daily copies shows a journal removed or rewritten in the file, which
// the chain inside it cannot: the journal of a shop with no operations yet, removed whole.
TEST_F(OperationsCommandTest, CheckComparesTheJournalWithItsHeadKeptOutsideTheFile)
{
    KADRIX_FILE_ONLY(); // the heads are kept beside the daily copies of a file
    const QString db = m_dir.filePath("new.sqlite");
    ASSERT_EQ(run({"init", "--database", db, "--admin", "boss"}, nullptr, "secret12\n"), 0);
    Database::open(db);
    Journal::record(Journal::SignIn, {}, 0, "Администратор");
    Journal::record(Journal::SignIn, {}, 0, "Администратор");
    const QString folder = m_dir.filePath("backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    JournalHead::keep(folder, db);
    Database::close();
    std::string out;
    EXPECT_EQ(run({"check", "--database", db}, &out), 0) << out;

    sql(db, "DELETE FROM journal; DELETE FROM journalhead; DELETE FROM journalday");
    EXPECT_EQ(run({"check", "--database", db}, &out), 1);
    EXPECT_THAT(out, HasSubstr("Протокол: строки 2, записанной в new.journalhead.txt"));
    // Rebuilt by someone who knows how the chain is made: it holds, the head does not agree.
    Database::open(db);
    Journal::record(Journal::SignIn, {}, 0, "Администратор");
    Journal::record(Journal::SignIn, {}, 0, "Оператор");
    Database::close();
    EXPECT_EQ(run({"check", "--database", db}, &out), 1);
    EXPECT_THAT(out, HasSubstr("Протокол: строка 2 не та, что записана в new.journalhead.txt"));
}

// Only an administrator restores access: a user whose access was withdrawn cannot give it
// back with their own password, and every refusal is journaled.
TEST_F(OperationsCommandTest, AccessIsRestoredOnlyByAnAdministrator)
{
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
    Database::open(m_db);
    const QString oper =
        Database::scalar("SELECT UserName FROM users WHERE UserType <> 'A' ORDER BY UserId")
            .toString();
    ASSERT_FALSE(oper.isEmpty());
    Database::exec("UPDATE users SET Dopusk = FALSE WHERE UserName = ?", {oper});
    const int before = Database::scalar("SELECT MAX(\"rowid\") FROM journal").toInt();
    Database::close();
    const auto access = [&] {
        Database::open(m_db);
        const int dopusk =
            Database::scalar("SELECT Dopusk FROM users WHERE UserName = ?", {oper}).toInt();
        Database::close();
        return dopusk;
    };
    const QStringList restore{"restore-access", "--database", m_db, "--user", oper};

    // The demo's operators share the administrator's password: the operator's own name with
    // it is still not an administrator's.
    const struct
    {
        QString admin, password;
        int code;
    } refused[] = {{oper, "secret12", 1}, {"BOSS", "wrong-pass", 1}, {"nobody", "secret12", 1}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.admin.toStdString());
        const quint64 verified = Password::verifications();
        EXPECT_EQ(run(restore + QStringList{"--admin", c.admin}, nullptr,
                      c.password.toStdString() + "\n"),
                  c.code);
        // Known and unknown names cost the same one verification.
        EXPECT_EQ(Password::verifications() - verified, 1u);
        EXPECT_EQ(access(), 0);
    }
    EXPECT_EQ(run(restore, nullptr, "secret12\n"), 2); // no administrator named

    EXPECT_EQ(run(restore + QStringList{"--admin", "BOSS"}, nullptr, "secret12\n"), 0);
    EXPECT_EQ(access(), 1);
    Database::open(m_db);
    QStringList rows;
    QSqlQuery q = Database::exec(
        "SELECT UserName, Kind, Text FROM journal WHERE \"rowid\" > ? ORDER BY \"rowid\"",
        {before});
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}
                    .join(" | ");
    EXPECT_TRUE(Journal::verify().isEmpty());
    Database::close();
    const QString refusedRow = "Доступ | Восстановление допуска отклонено: ";
    EXPECT_EQ(rows,
              (QStringList{oper + " | " + refusedRow + "неверное имя администратора или пароль",
                           "BOSS | " + refusedRow + "неверное имя администратора или пароль",
                           "неизвестное имя | " + refusedRow +
                               "неверное имя администратора или пароль, неизвестное имя "
                               "(длина 6)",
                           "boss | Доступ | Допуск восстановлен: пользователь " + oper +
                               ", администратор boss (restore-access)"}))
        << rows.join('\n').toStdString();
}

// After five refusals in a row each attempt waits longer (the fixed clock moves on by the
// wait); a restored access starts the count again. The only administrator, locked out by a
// clock set back, restores their own access.
TEST_F(OperationsCommandTest, RefusalsInARowMakeEachAttemptWaitLonger)
{
    const QDateTime start(QDate(2026, 3, 15), QTime(9, 0));
    Clock::set(start);
    sql(m_db, "UPDATE users SET Dopusk = FALSE, Lastdate = '2030-01-01' WHERE UserName = 'boss'");
    const QStringList wrong{"restore-access", "--database", m_db,  "--user",
                            "boss",           "--admin",    "boss"};
    QList<qint64> waits;
    for (int i = 0; i < 8; ++i) {
        const QDateTime at = Clock::now();
        EXPECT_EQ(run(wrong, nullptr, "not-it\n"), 1);
        waits << at.secsTo(Clock::now());
    }
    EXPECT_EQ(waits, (QList<qint64>{0, 0, 0, 0, 0, 1, 2, 4}));
    const QDateTime at = Clock::now();
    EXPECT_EQ(run(wrong, nullptr, "secret12\n"), 0);
    EXPECT_EQ(at.secsTo(Clock::now()), 8);
    Database::open(m_db);
    EXPECT_EQ(Database::scalar("SELECT Dopusk FROM users WHERE UserName = 'boss'").toInt(), 1);
    EXPECT_EQ(Database::scalar("SELECT Lastdate FROM users WHERE UserName = 'boss'").toString(),
              "2026-03-15");
    Database::close();
    const QDateTime again = Clock::now();
    EXPECT_EQ(run(wrong, nullptr, "not-it\n"), 1);
    EXPECT_EQ(again.secsTo(Clock::now()), 0);
}

} // namespace
