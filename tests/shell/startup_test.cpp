#include "support/harness.h"

#include "core/store/database.h"
#include "core/error.h"
#include "core/password.h"
#include "core/sessionstate.h"
#include "shell/screens.h"
#include "support/paradoxfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class StartupTest : public ScreenTest
{
};

// Start-up itself is under test here: SetUp leaves the database and the screens alone.
class FirstStartTest : public ScreenTest
{
protected:
    bool startsProgram() const override { return false; }
};

} // namespace

TEST_F(StartupTest, CreatesTheScreensOnceInTheirOrder)
{
    QStringList order;
    for (const Screens::Entry &e : Screens::order())
        if (e.create)
            order << e.name;
    EXPECT_EQ(Screens::created(), order);
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), "TFormLogin");
    EXPECT_TRUE(order.contains("TTopForm"));
    // Each screen is an object of the class it is named after, and carries that name.
    for (const QString &name : order) {
        QWidget *screen = Screens::find(name);
        EXPECT_EQ(screen->objectName(), name);
        EXPECT_EQ(QString(screen->metaObject()->className()).section("::", -1), name);
    }
    EXPECT_TRUE(findScreen("TFormLogin")->isVisible());
    EXPECT_FALSE(findScreen("TTopForm")->isVisible());
    EXPECT_FALSE(SessionState::current().signedIn);
}

TEST_F(FirstStartTest, AsksForTheAdministratorAndCreatesTheDatabase)
{
    KADRIX_FILE_ONLY();
    whenModal("FirstStartDialog", [&](QWidget *dialog) {
        const struct
        {
            QString name, password, again, message;
        } refused[] = {
            {"  ", "x", "x", "Введите имя администратора."},
            {"Мария", "", "", "Введите пароль."},
            {"Мария", "abc", "abd", "Пароли не совпадают. Введите пароль ещё раз."},
            // An administrator's password is long enough and is not the name.
            {"Мария", "1", "1", "Пароль администратора должен содержать не менее 8 символов."},
            {"Администратор", "администратор", "администратор",
             "Пароль администратора не должен совпадать с именем пользователя."},
        };
        for (const auto &r : refused) {
            type(find<QLineEdit>(dialog, "AdminName"), r.name);
            type(find<QLineEdit>(dialog, "AdminPass"), r.password);
            type(find<QLineEdit>(dialog, "AdminPass2"), r.again);
            expectMessage(r.message, QMessageBox::Warning);
            click(find<QPushButton>(dialog, "OkButton"));
            EXPECT_FALSE(QFileInfo::exists(databasePath())) << r.message.toStdString();
        }
        type(find<QLineEdit>(dialog, "AdminName"), "Мария");
        type(find<QLineEdit>(dialog, "AdminPass"), "пароль 1");
        type(find<QLineEdit>(dialog, "AdminPass2"), "пароль 1");
        click(find<QPushButton>(dialog, "OkButton"));
    });
    ASSERT_TRUE(startUp());
    ASSERT_TRUE(QFileInfo::exists(databasePath()));

    const QString verifier =
        Database::scalar("SELECT Passw FROM users WHERE UserName = ?", {"Мария"}).toString();
    EXPECT_FALSE(verifier.contains("пароль 1"));
    EXPECT_TRUE(Password::verify(verifier, "пароль 1"));
    EXPECT_TRUE(signIn("мария", "пароль 1"));
    EXPECT_EQ(SessionState::current().UserType, "A");
}

// A shop that comes from the old program: its folder of tables moves into the new file, the
// lines tell each table, a refusal lists its findings and makes nothing, and the move signs the
// administrator in.
TEST_F(FirstStartTest, MovesTheOldProgramsTablesAndSignsTheAdministratorIn)
{
    KADRIX_FILE_ONLY();
    ParadoxShop shop;
    shop.table("users").password = "tbl1pass";
    const QString old = QDir(folder()).filePath("old");
    shop.write(old);
    whenModal("FirstStartDialog", [&](QWidget *dialog) {
        whenModal("MigrateDialog", [&](QWidget *move) {
            type(find<QLineEdit>(move, "Folder"), old);
            type(find<QLineEdit>(move, "AdminName"), "boss");
            type(find<QLineEdit>(move, "AdminPass"), "newsecret1");
            type(find<QLineEdit>(move, "AdminPass2"), "newsecret1");
            type(find<QLineEdit>(move, "TablePass"), "wrong");
            expectMessage(QRegularExpression("^Данные не перенесены, замечаний: 1"),
                          QMessageBox::Warning);
            click(find<QPushButton>(move, "OkButton"));
            EXPECT_TRUE(find<QPlainTextEdit>(move, "Lines")
                            ->toPlainText()
                            .contains("users.DB: таблица защищена паролем"));
            EXPECT_FALSE(QFileInfo::exists(databasePath()));
            type(find<QLineEdit>(move, "TablePass"), "tbl1pass");
            click(find<QPushButton>(move, "OkButton"));
        });
        click(find<QPushButton>(dialog, "MigrateButton"));
    });
    ASSERT_TRUE(startUp());
    EXPECT_TRUE(SessionState::current().signedIn);
    EXPECT_EQ(SessionState::current().LoginName, "boss");
    EXPECT_TRUE(findScreen("TTopForm")->isVisible());
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient").toInt(), 3);
}

TEST_F(FirstStartTest, CancelCreatesNothingAndEnds)
{
    KADRIX_FILE_ONLY();
    whenModal("FirstStartDialog", [&](QWidget *dialog) {
        type(find<QLineEdit>(dialog, "AdminName"), "admin");
        click(find<QPushButton>(dialog, "CancelButton"));
    });
    EXPECT_FALSE(startUp());
    EXPECT_TRUE(startup().hasEnded());
    EXPECT_EQ(startup().exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(databasePath()));
    EXPECT_TRUE(Screens::created().isEmpty());
}

TEST_F(FirstStartTest, AFileThatIsNoDatabaseIsReportedNotOverwritten)
{
    KADRIX_FILE_ONLY();
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these are the shop's notes, not a database\n");
    file.close();
    expectMessage(QRegularExpression(".+"), QMessageBox::Critical);
    EXPECT_FALSE(startUp());
    EXPECT_EQ(startup().exitCode(), 1);
    EXPECT_TRUE(Screens::created().isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("these are the shop's notes"));
}

// A server database is made by `kadrix init`, never by a workstation's first start: an empty
// one is reported and left empty.
TEST_F(FirstStartTest, AnEmptyServerDatabaseIsReportedAndLeftEmpty)
{
    if (!onServer())
        GTEST_SKIP() << "about a server database";
    expectMessage(QRegularExpression("пуста: создайте в ней базу Кадрикс командой kadrix init"),
                  QMessageBox::Critical);
    EXPECT_FALSE(startUp());
    EXPECT_EQ(startup().exitCode(), 1);
    EXPECT_TRUE(Screens::created().isEmpty());
    EXPECT_THROW(Database::open(databasePath()), Error); // still empty
}
