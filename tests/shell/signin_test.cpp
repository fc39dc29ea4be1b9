#include "core/journal/journal.h"
#include "support/harness.h"
#include "support/journalrows.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/password.h"
#include "core/store/schema.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "shell/screens.h"
#include "shell/tformlogin.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gmock/gmock.h>

using namespace kadrix;
using namespace kadrix::test;

namespace {

const QString WrongNameOrPassword = "Неверное имя пользователя или пароль !!!";
const QString NoAccess = "У вас нет допуска к работе!\r\nОбратитесь к Администратору!";

QVariant userField(int userId, const QString &field)
{
    return Database::scalar(QString("SELECT %1 FROM users WHERE UserId = ?").arg(field), {userId});
}

// Every stored row but the journal's, as text: what a refused or cancelled sign-in leaves as
// it was.
QString rowsBesideTheJournal()
{
    QStringList out;
    for (const TableDef &t : Schema::tables()) {
        if (t.name.startsWith("journal")) // the journal, its head and its day totals
            continue;
        QSqlQuery q = Database::exec(QString("SELECT * FROM %1 ORDER BY \"rowid\"").arg(t.name));
        out << t.name;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row.join('|');
        }
    }
    return out.join('\n');
}

class SignInTest : public ScreenTest
{
protected:
    QWidget *login() { return findScreen("TFormLogin"); }
    bool mainWindowShown() { return findScreen("TTopForm")->isVisible(); }
};

} // namespace

TEST_F(SignInTest, ScreenAsTheOperatorSeesIt)
{
    QWidget *screen = login();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->windowTitle(), "Ввод имени и пароля пользователя");
    EXPECT_EQ(find<QPushButton>(screen, "BitBtn1")->text(), "OK");
    EXPECT_TRUE(find<QPushButton>(screen, "BitBtn1")->isDefault());
    EXPECT_EQ(find<QPushButton>(screen, "BitBtn2")->text(), "Cancel");
    QStringList labels;
    for (const QLabel *label : screen->findChildren<QLabel *>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Пользователь")) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains("Пароль")) << labels.join(", ").toStdString();
    auto *pass = find<QLineEdit>(screen, "LoginPass");
    type(pass, "тайна1");
    EXPECT_EQ(pass->displayText(), "******");
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((screen->frameGeometry().center() - centre).manhattanLength(), 4);
}

TEST_F(SignInTest, NameInAnotherLetterCaseIsAccepted)
{
    ASSERT_TRUE(signIn("ADMIN", AdminPassword));
    EXPECT_FALSE(login()->isVisible());

    const SessionState &s = SessionState::current();
    EXPECT_TRUE(s.signedIn);
    EXPECT_EQ(s.LoginName, "ADMIN"); // as typed
    EXPECT_EQ(s.UserType, "A");
    EXPECT_EQ(s.UserId, 1);
    EXPECT_EQ(s.Kodfil, 1);
    EXPECT_EQ(s.Fio, "admin");
    EXPECT_EQ(s.SignInDate, "15.03.2026");
    EXPECT_EQ(userField(1, "Lastdate").toString(), "2026-03-15");
    EXPECT_FALSE(Screens::find<TFormLogin>("TFormLogin")->tableUsers()->isOpen());
}

TEST_F(SignInTest, EnterPressesOk)
{
    type(find<QLineEdit>(login(), "LoginName"), AdminName);
    type(find<QLineEdit>(login(), "LoginPass"), AdminPassword);
    pressKey(find<QLineEdit>(login(), "LoginPass"), Qt::Key_Return);
    EXPECT_TRUE(mainWindowShown());
}

TEST_F(SignInTest, WrongPasswordOrUnknownNameWritesNothing)
{
    const QString before = rowsBesideTheJournal();
    const struct
    {
        QString name, password;
    } attempts[] = {
        {AdminName, "Secret"},     {AdminName, ""},    {"adm", AdminPassword}, {"", ""},
        {"admin ", AdminPassword}, {AdminPassword, ""}}; // the password typed into the name field
    for (const auto &a : attempts) {
        SCOPED_TRACE(a.name.toStdString() + " / " + a.password.toStdString());
        expectMessage(WrongNameOrPassword, QMessageBox::Warning);
        EXPECT_FALSE(signIn(a.name, a.password));
        expectAllShown();
        EXPECT_TRUE(login()->isVisible());
        EXPECT_EQ(find<QLineEdit>(login(), "LoginName")->text(), a.name); // texts kept
        EXPECT_EQ(find<QLineEdit>(login(), "LoginPass")->text(), a.password);
    }
    // Nothing but the journal's one row per refused attempt.
    EXPECT_EQ(rowsBesideTheJournal(), before);
    EXPECT_EQ(journalKinds(), QStringList(6, Journal::SignInRefused));
    EXPECT_TRUE(Journal::verify().isEmpty());
    // A name no user has is kept only by its length: it may be a password.
    QStringList rows;
    QSqlQuery q = Database::exec("SELECT UserName, Text FROM journal ORDER BY \"rowid\"");
    while (q.next())
        rows << q.value(0).toString() + " | " + q.value(1).toString();
    EXPECT_THAT(rows,
                ::testing::IsSupersetOf({QString("неизвестное имя | Неизвестное имя (длина 3)"),
                                         QString("неизвестное имя | Неизвестное имя (длина %1)")
                                             .arg(QString(AdminPassword).size())}));
    EXPECT_FALSE(rows.join('\n').contains(AdminPassword)) << rows.join('\n').toStdString();
    EXPECT_FALSE(SessionState::current().signedIn);
    EXPECT_FALSE(Screens::find<TFormLogin>("TFormLogin")->tableUsers()->isOpen());
}

// The first row whose name matches AND whose verifier accepts the password wins, so two users
// sharing a name are told apart by their passwords.
TEST_F(SignInTest, SameNameTwiceIsToldApartByPassword)
{
    addUser(2, "kassa", "one", "U", true, QVariant(), 1, "Первая касса");
    addUser(3, "KASSA", "two", "U", true, QVariant(), 2, "Вторая касса");
    ASSERT_TRUE(signIn("Kassa", "two"));
    EXPECT_EQ(SessionState::current().UserId, 3);
    EXPECT_EQ(SessionState::current().Kodfil, 2);
    EXPECT_EQ(SessionState::current().Fio, "Вторая касса");
    EXPECT_TRUE(userField(2, "Lastdate").isNull());
}

namespace {

struct AccessCase
{
    const char *what;
    QVariant dopusk;   // stored before
    QVariant lastdate; // stored before, ISO text or Null
    bool accepted;
    int dopuskAfter;
    QString lastdateAfter; // "" for Null
};

class AccessRuleTest : public SignInTest, public ::testing::WithParamInterface<AccessCase>
{
};

const QString Today = "2026-03-15";

} // namespace

TEST_P(AccessRuleTest, DecidesAndStamps)
{
    const AccessCase &c = GetParam();
    addUser(2, "oper", "pw", "U", c.dopusk, c.lastdate);
    if (!c.accepted)
        expectMessage(NoAccess, QMessageBox::Warning);
    EXPECT_EQ(signIn("oper", "pw"), c.accepted);
    expectAllShown();
    EXPECT_EQ(SessionState::current().signedIn, c.accepted);
    EXPECT_EQ(userField(2, "Dopusk").toInt(), c.dopuskAfter);
    EXPECT_EQ(userField(2, "Lastdate").toString(), c.lastdateAfter);
    EXPECT_EQ(login()->isVisible(), !c.accepted);
    // One journal row for the attempt, for the user, whichever way it went; on a file store an
    // accepted first sign-in of the day is followed by the day's copy of the file.
    QStringList expected =
        c.accepted ? QStringList{Journal::SignIn} : QStringList{Journal::SignInRefused};
    if (c.accepted && !onServer())
        expected << Journal::Backup;
    EXPECT_EQ(journalKinds(), expected);
    EXPECT_EQ(Database::scalar("SELECT Userid FROM journal WHERE \"rowid\" = 1").toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    SignIn, AccessRuleTest,
    ::testing::Values(AccessCase{"clock set back a day", true, "2026-03-16", false, 0, Today},
                      AccessCase{"access withdrawn", false, "2026-03-14", false, 0, "2026-03-14"},
                      AccessCase{"never worked", true, QVariant(), true, 1, Today},
                      AccessCase{"worked yesterday", true, "2026-03-14", true, 1, Today},
                      AccessCase{"worked today already", true, Today, true, 1, Today},
                      // An empty access flag grants nothing; it is stored as false from then on.
                      AccessCase{"empty access flag", QVariant(), "2026-03-14", false, 0,
                                 "2026-03-14"}),
    [](const auto &info) {
        std::string name = info.param.what;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(SignInTest, ClockSetBackLocksTheUserUntilAnAdministratorActs)
{
    addUser(2, "oper", "pw", "U", true, "2026-03-16");
    expectMessage(NoAccess, QMessageBox::Warning);
    EXPECT_FALSE(signIn("oper", "pw"));
    // Lastdate is today now, so the date is no longer the reason: the flag is.
    expectMessage(NoAccess, QMessageBox::Warning);
    EXPECT_FALSE(signIn("oper", "pw"));
    EXPECT_EQ(userField(2, "Lastdate").toString(), Today);
    EXPECT_EQ(userField(2, "Dopusk").toInt(), 0);
}

TEST_F(SignInTest, SessionKeepsTheDayOfSignInPastMidnight)
{
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(23, 59, 0)));
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    Clock::set(QDateTime(QDate(2026, 3, 16), QTime(0, 1, 0)));
    EXPECT_EQ(SessionState::current().SignInDate, "15.03.2026");
    EXPECT_NE(SessionState::current().SignInDate, shortDateText(Clock::today()));
}

TEST_F(SignInTest, CancelBeforeSignInEndsTheProgramWritingNothing)
{
    const QString before = rowsBesideTheJournal();
    click(find<QPushButton>(login(), "BitBtn2"));
    EXPECT_TRUE(startup().hasEnded());
    EXPECT_EQ(startup().exitCode(), 0);
    EXPECT_FALSE(login()->isVisible());
    EXPECT_EQ(rowsBesideTheJournal(), before);
    EXPECT_TRUE(journalKinds().isEmpty());
}

TEST_F(SignInTest, EscapePressesCancel)
{
    type(find<QLineEdit>(login(), "LoginName"), AdminName);
    pressKey(find<QLineEdit>(login(), "LoginName"), Qt::Key_Escape);
    EXPECT_TRUE(startup().hasEnded());
    EXPECT_FALSE(SessionState::current().signedIn);
}

TEST_F(SignInTest, UnreadableUsersTableShowsTheEngineErrorAndStays)
{
    Database::exec("ALTER TABLE users RENAME TO users_lost");
    expectMessage(QRegularExpression(".+"), QMessageBox::Critical);
    EXPECT_FALSE(signIn(AdminName, AdminPassword));
    expectAllShown();
    EXPECT_TRUE(login()->isVisible());
    EXPECT_FALSE(startup().hasEnded());
    EXPECT_FALSE(SessionState::current().signedIn);
    EXPECT_FALSE(Screens::find<TFormLogin>("TFormLogin")->tableUsers()->isOpen());
}

// A name that does not exist costs the same password verification as a known name with a
// wrong password, so the time of the refusal does not tell which names exist.
TEST_F(SignInTest, AnUnknownNameCostsOnePasswordVerificationToo)
{
    for (const QString &name : {QString("nobody"), AdminName}) {
        SCOPED_TRACE(name.toStdString());
        const quint64 before = Password::verifications();
        expectMessage(WrongNameOrPassword, QMessageBox::Warning, QMessageBox::Ok);
        EXPECT_FALSE(signIn(name, "not-the-password"));
        expectAllShown();
        EXPECT_EQ(Password::verifications() - before, 1u);
    }
}

// A user moved from the old program has no password (its verifier stays behind): the sign-in
// says so, whatever is typed, until the administrator sets one in the users editor.
TEST_F(SignInTest, UserWithoutAPasswordIsToldSoUntilOneIsSet)
{
    addUser(5, "kassa", "kassa-pass1");
    Database::exec("UPDATE users SET Passw = NULL WHERE UserId = 5");
    for (const QString &typed : {QString(), QString("kassa-pass1")}) {
        expectMessage("Пароль пользователя ещё не задан.\r\nАдминистратор задаёт его в списке "
                      "пользователей.",
                      QMessageBox::Warning);
        EXPECT_FALSE(signIn("Kassa", typed));
        expectAllShown();
    }
    EXPECT_EQ(journalKinds(), QStringList(2, Journal::SignInRefused));
    Database::exec("UPDATE users SET Passw = ? WHERE UserId = 5", {Password::hash("kassa-pass1")});
    EXPECT_TRUE(signIn("kassa", "kassa-pass1"));
}
