// The move of a shop from the old program's folder of Paradox tables, written by pxlib's own
// writer from the fixture shop (support/paradoxfixture.h), into a new file or server database.

#include "core/clock.h"
#include "core/store/database.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/store/paradoxmigration.h"
#include "core/store/paradoxtable.h"
#include "core/password.h"
#include "core/settings.h"
#include "core/shopcheck.h"
#include "support/paradoxfixture.h"
#include "support/teststore.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <functional>

using namespace kadrix;
using ::testing::HasSubstr;

namespace {

const QString TablePassword = "tbl1pass";

class ParadoxMigrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings::resetOverrides();
        Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0)));
        m_folder = m_dir.filePath("foto");
        m_target = test::testDatabase(m_dir, m_server);
        if (m_target.isEmpty())
            GTEST_SKIP() << test::NoTestServer;
        // The file of a new database is made by the move; a server's is there, empty.
        if (!test::onServer())
            QFile::remove(m_target);
        m_shop.table("users").password = TablePassword;
        m_shop.table("hisfoto").password = TablePassword;
    }
    void TearDown() override
    {
        Database::close();
        m_server.drop();
        Clock::set({});
    }

    ParadoxMigration::Result move(const QString &tablePassword = TablePassword)
    {
        ParadoxMigration::Options o;
        o.folder = m_folder;
        o.target = m_target;
        o.adminName = "BOSS";
        o.adminPassword = "newsecret1";
        o.tablePassword = tablePassword;
        return ParadoxMigration::run(o);
    }

    // Every file of the folder and its bytes' hash.
    QStringList folderPrint() const
    {
        QStringList out;
        QDirIterator it(m_folder, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            f.open(QIODevice::ReadOnly);
            out << f.fileName() + " " +
                       QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        out.sort();
        return out;
    }

    bool targetMade()
    {
        if (!test::onServer())
            return QFileInfo::exists(m_target) ||
                   !QDir(m_dir.path()).entryList({"*.building-*"}).isEmpty();
        return m_server
            .admin("SELECT table_name FROM information_schema.tables WHERE "
                   "table_schema = 'public'")
            .next();
    }

    QTemporaryDir m_dir;
    test::ScratchServerDatabase m_server;
    QString m_folder, m_target;
    test::ParadoxShop m_shop;
};

QVariantList row(const QString &sql)
{
    QSqlQuery q = Database::exec(sql);
    QVariantList out;
    // Logical values as 0/1, dates and times as text and empty values as one null, whatever
    // the store holds them as.
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            out << (q.value(i).isNull()                      ? QVariant()
                    : q.value(i).typeId() == QMetaType::Bool ? QVariant(q.value(i).toInt())
                    : q.value(i).typeId() == QMetaType::QDate
                        ? QVariant(q.value(i).toDate().toString(Qt::ISODate))
                    : q.value(i).typeId() == QMetaType::QTime
                        ? QVariant(q.value(i).toTime().toString("HH:mm:ss"))
                        : q.value(i));
    return out;
}

} // namespace

// The whole shop moves with every type converted, both code pages decoded, the protected
// tables opened; the shop's own rules hold on the result, and the folder is left as it was.
TEST_F(ParadoxMigrationTest, FixtureShopMovesWholeAndChecks)
{
    m_shop.remove("input"); // an optional table missing: made empty
    m_shop.remove("podarok");
    test::ParadoxFile own = m_shop.table("filials");
    own.fileName = "Oldrep.db";
    m_shop.add("oldrep", own);
    m_shop.table("users").fields[m_shop.table("users").field("Fio")].name = "FIO"; // any case
    m_shop.write(m_folder);
    const QStringList before = folderPrint();
    const ParadoxMigration::Result r = move();
    ASSERT_TRUE(r.agreed) << r.lines.join("\n").toStdString() << "\n"
                          << (r.first.isEmpty() ? "" : describe(r.first[0]).toStdString());
    EXPECT_EQ(r.findings, 0);
    EXPECT_EQ(folderPrint(), before);
    const QString lines = r.lines.join("\n");
    EXPECT_THAT(lines.toStdString(), HasSubstr("not moved (unknown tables): Oldrep.db"));
    EXPECT_THAT(lines.toStdString(), HasSubstr("input (not in the folder, created empty): 0 rows"));
    EXPECT_THAT(lines.toStdString(), HasSubstr("klient (klient.DB, code page 866): 3 rows"));
    EXPECT_THAT(lines.toStdString(), HasSubstr("genauto: the operation counter goes on from 30"));

    Database::open(m_target);
    EXPECT_EQ(CheckShopRules(), QStringList());
    // Text in both code pages, money rounded to kopecks, dates, times, logical values.
    EXPECT_EQ(row("SELECT Klname, Dataobsl, Vip, Kolfilm, Predopl, Telephone FROM klient "
                  "WHERE Kodkl = 1"),
              (QVariantList{"Иванов Пётр", "2025-01-10", 1, 3, 10.5, "+380 44 1234567"}));
    EXPECT_EQ(row("SELECT Klname_fold, Vip, Telephone, Predopl FROM klient WHERE Kodkl = 2"),
              (QVariantList{"ёлкина мария", 0, QVariant(), QVariant()}));
    EXPECT_EQ(row("SELECT Cena, Time, Dataopl, Timeopl, Oplata FROM hisfoto WHERE Ko = 11"),
              (QVariantList{12.35, "11:00:00", QVariant(), QVariant(), 0}));
    EXPECT_EQ(row("SELECT Art, Summa FROM sklad WHERE Kart = '1/FILM'"),
              (QVariantList{"Плёнка Кодак", 161.5}));
    EXPECT_EQ(row("SELECT Nnak, Prim FROM nakladna"), (QVariantList{"П-17", "Склад"}));
    EXPECT_EQ(row("SELECT Procent FROM bonus WHERE Kbonus = 2"), QVariantList{0.05});
    EXPECT_EQ(row("SELECT COUNT(*), SUM(Ko) FROM hissklad"), (QVariantList{4, 101}));
    EXPECT_EQ(row("SELECT COUNT(*) FROM podarok"), QVariantList{0});
    // The counters go on: the operation counter past every old number.
    EXPECT_EQ(row("SELECT AUTO FROM genauto"), QVariantList{30});
    EXPECT_EQ(row("SELECT Foto, Film FROM counter"), (QVariantList{1250, 37}));
    // Users: no old verifier comes along; the administrator has the new password.
    EXPECT_EQ(row("SELECT UserName, UserType, Fio, Kodfil, Dopusk FROM users WHERE UserId = 2"),
              (QVariantList{"Кассир", "U", "Петрова Анна", 1, 1}));
    EXPECT_TRUE(row("SELECT Passw FROM users WHERE UserId = 2").value(0).isNull());
    EXPECT_TRUE(Password::verify(
        row("SELECT Passw FROM users WHERE UserId = 1").value(0).toString(), "newsecret1"));
    // The journal starts with the one row of the move.
    QSqlQuery j = Database::exec("SELECT Kind, UserName, Text FROM journal");
    ASSERT_TRUE(j.next());
    EXPECT_EQ(j.value(0).toString(), Journal::Migration);
    EXPECT_EQ(j.value(1).toString(), "boss");
    EXPECT_THAT(j.value(2).toString().toStdString(), HasSubstr("klient 3, hisfoto 3"));
    EXPECT_FALSE(j.next());
    EXPECT_EQ(Journal::verify(), QStringList());
}

// Each value or table the move cannot take is named by table, record and field; nothing is
// made at the target.
TEST_F(ParadoxMigrationTest, RefusalsNameTableRecordAndField)
{
    struct Case
    {
        const char *what;
        std::function<void(test::ParadoxShop &)> change;
        QString table;
        int record;
        QString field;
        QString problem;
        QString password = TablePassword;
    };
    const QList<Case> cases = {
        {"a date out of range",
         [](test::ParadoxShop &s) { s.table("klient").set(1, "Dataobsl", QDate(203, 5, 12)); },
         "klient.DB", 2, "Dataobsl", "дата вне допустимого диапазона"},
        {"a code longer than its field",
         [](test::ParadoxShop &s) {
             s.retype("sklad", "Kart", pxfAlpha, 20);
             s.table("sklad").set(2, "Kart", "0/PASP-LONG-1");
         },
         "sklad.DB", 3, "Kart", "текст длиннее поля: 13 символов, в поле 10"},
        {"a fraction in an integer field",
         [](test::ParadoxShop &s) {
             s.retype("hisfoto", "Kolfilm", pxfNumber, 8);
             s.table("hisfoto").set(0, "Kolfilm", 1.5);
         },
         "hisfoto.DB", 1, "Kolfilm", "дробной"},
        {"a client number used twice",
         [](test::ParadoxShop &s) { s.table("klient").set(2, "Kodkl", 1); }, "klient.DB", 3,
         "Kodkl", "номер клиента уже есть в записи 1"},
        {"a field of another type",
         [](test::ParadoxShop &s) { s.retype("ttfoto", "Ntarif", pxfLong, 4); }, "ttfoto.db", 0,
         "Ntarif", "не переносится"},
        {"a missing core table", [](test::ParadoxShop &s) { s.remove("prosklad"); }, "prosklad.DB",
         0, "", "таблица не найдена"},
        {"a wrong table password", [](test::ParadoxShop &s) { s.table("users").password.clear(); },
         "hisfoto.DB", 0, "", "пароль таблиц не подходит", "wrongpass"},
        {"no administrator of that name",
         [](test::ParadoxShop &s) { s.table("users").set(0, "UserName", "chief"); }, "users.DB", 0,
         "UserName", "нет такого пользователя"},
        {"the administrator is an operator",
         [](test::ParadoxShop &s) { s.table("users").set(0, "UserType", "U"); }, "users.DB", 0,
         "UserName", "не администратор"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_folder).removeRecursively();
        test::ParadoxShop shop;
        shop.table("users").password = TablePassword;
        shop.table("hisfoto").password = TablePassword;
        c.change(shop);
        shop.write(m_folder);
        const ParadoxMigration::Result r = move(c.password);
        EXPECT_FALSE(r.agreed);
        ASSERT_EQ(r.findings, 1) << (r.first.isEmpty() ? "" : describe(r.first[0]).toStdString());
        const ParadoxMigration::Finding &f = r.first[0];
        EXPECT_EQ(f.table, c.table);
        EXPECT_EQ(f.record, c.record);
        EXPECT_EQ(f.field, c.field);
        EXPECT_THAT(f.problem.toStdString(), HasSubstr(c.problem.toStdString()));
        EXPECT_FALSE(targetMade());
    }
}

// A broken file is refused with its name, never a crash: cut short, garbage, a block chain
// running past the end.
TEST_F(ParadoxMigrationTest, BrokenFilesAreRefusedByName)
{
    m_shop.write(m_folder);
    const QString file = QDir(m_folder).filePath("klient.DB");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    QByteArray cut = good.left(good.size() - 100);
    QByteArray garbage(3000, '\x5a');
    QByteArray counted = good;
    counted[6] = '\x7f'; // more records in the header than in the blocks
    for (const QByteArray &bytes : {cut, garbage, counted, QByteArray()}) {
        QFile w(file);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(bytes);
        w.close();
        try {
            ParadoxTable t(file);
            ADD_FAILURE() << "a broken table was opened";
        } catch (const Error &e) {
            EXPECT_THAT(e.message().toStdString(), HasSubstr("klient.DB"));
        }
    }
}
