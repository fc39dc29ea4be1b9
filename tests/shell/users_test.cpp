#include "support/harness.h"

#include "core/engine/dataset.h"
#include "core/password.h"
#include "shell/screens.h"
#include "shell/tformlogin.h"
#include "shell/tusersform.h"
#include "ui/dbgrid.h"
#include "ui/dbnavigator.h"
#include "ui/operatorkeys.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

// users.DB in table order: admin (1, "A"), then the operator olga (2, "U", branch 3); the
// branches 1, 3 and 5 exist.
class UsersTest : public ScreenTest
{
protected:
    void seed() override
    {
        Database::exec("INSERT INTO filials (Kfil, Nfil) VALUES (3, 'Центр'), (5, 'Вокзал')");
        addUser(2, "olga", "olga-pass", "U", true, QDate(2026, 3, 14), 3, "Ольга Петровна");
    }
    void signInAdmin() { ASSERT_TRUE(signIn(AdminName, AdminPassword)); }
    void openUsers(std::function<void(QWidget *)> handler)
    {
        whenModal("TUsersForm", std::move(handler));
        click(find<QAction>(findScreen("TTopForm"), "N11"));
        expectAllShown();
    }
    // The editor as the main window's caller opens it, without anyone signed in.
    void openUsersUnsigned(std::function<void(QWidget *)> handler)
    {
        Table *users = findScreen<TFormLogin>("TFormLogin")->tableUsers();
        users->open();
        whenModal("TUsersForm", std::move(handler));
        showModal(findScreen("TUsersForm"));
        expectAllShown();
        users->close();
    }
    static DBGrid *grid(QWidget *form) { return form->findChild<DBGrid *>("DBGUser"); }
    static Dataset *users(QWidget *form) { return grid(form)->dataset(); }
    static QVariant stored(const QString &sql, const QVariantList &values = {})
    {
        return Database::scalar(sql, values);
    }
    void press(QWidget *form, const char *button) { click(find<QPushButton>(form, button)); }
    void navigate(QWidget *form, DBNavigator::Button b)
    {
        click(find<DBNavigator>(form, "DBNavigator1")->button(b));
    }
    // The navigator's cancel drops the row being edited.
    void cancelRow(QWidget *form) { navigate(form, DBNavigator::Cancel); }
    // Answers the question for the password once more, as the operator types it.
    void repeatPassword(const QString &again)
    {
        whenModal("PasswordRepeat", [this, again](QWidget *d) {
            type(find<QLineEdit>(d, "EditRepeat"), again);
            click(find<QDialogButtonBox>(d, "")->button(QDialogButtonBox::Ok));
        });
    }
    // Types a new password into a row's password cell, as the operator does.
    void typePassword(QWidget *form, int row, const QString &password)
    {
        selectCell(grid(form), row, "Passw");
        pressKeyIn(form, Qt::Key_F2);
        typeKeys(form, password);
        repeatPassword(password);
        pressKeyIn(form, Qt::Key_Tab);
        expectAllShown();
    }
};

// Operators' passwords are as strong as the administrator's, typed twice; a weak password
// stored before keeps working until it is changed.
TEST_F(UsersTest, PasswordsAreTypedTwiceAndAsStrongForEveryUser)
{
    addUser(3, "ivanovich", "12", "U");
    signInAdmin();
    openUsers([&](QWidget *form) {
        const struct
        {
            const char *typed, *again, *message;
        } refused[] = {
            {"ivan-pass-1", "ivan-pass-2", "Пароли не совпадают. Введите пароль ещё раз."},
            {"12", "12", "Пароль должен содержать не менее 8 символов."},
            {"IVANOVICH", "IVANOVICH", "Пароль не должен совпадать с именем пользователя."},
        };
        for (const auto &c : refused) {
            SCOPED_TRACE(c.typed);
            selectCell(grid(form), 2, "Passw");
            pressKeyIn(form, Qt::Key_F2);
            typeKeys(form, c.typed);
            repeatPassword(c.again);
            expectMessage(c.message, QMessageBox::Critical);
            press(form, "bbOk");
            expectAllShown();
            EXPECT_TRUE(form->isVisible());
            cancelRow(form);
        }
        // A new user is not stored without a password.
        navigate(form, DBNavigator::Insert);
        EXPECT_EQ(grid(form)->selectedIndex(), 0) << "a new row starts in the first column";
        selectCell(grid(form), grid(form)->currentRow(), "UserName");
        typeKeys(form, "petr");
        expectMessage("Новому пользователю нужен пароль не короче 8 символов: введите его в поле "
                      "пароля.",
                      QMessageBox::Critical);
        press(form, "bbOk");
        expectAllShown();
        cancelRow(form);
        press(form, "bbCancel");
    });
    EXPECT_EQ(stored("SELECT COUNT(*) FROM users").toInt(), 3);
    EXPECT_TRUE(
        Password::verify(stored("SELECT Passw FROM users WHERE UserId = 3").toString(), "12"));
}

TEST_F(UsersTest, AWeakPasswordStoredBeforeStillSignsItsUserIn)
{
    addUser(3, "ivan", "12", "U");
    EXPECT_TRUE(signIn("ivan", "12"));
}

TEST_F(UsersTest, ColumnsAsTheAdministratorSeesThem)
{
    signInAdmin();
    openUsers([&](QWidget *form) {
        EXPECT_EQ(form->windowTitle(), "Пользователи");
        EXPECT_NE(form->findChild<QLabel *>()->text(), "");
        DBGrid *g = grid(form);
        QStringList titles;
        for (int i = 0; i < g->columnCount(); ++i)
            titles << g->column(i)->title();
        EXPECT_EQ(titles, QStringList({"№", "Имя", "Пароль", "Тип (A-админ./U-юзер)", "Филиал",
                                       "ФИО", "Допуск(T/F)", "Дата посл. раб. дня"}));
        EXPECT_TRUE(g->column(columnOf(g, "UserType"))->color().isValid());
        EXPECT_TRUE(g->column(columnOf(g, "Kodfil"))->color().isValid());
        EXPECT_FALSE(g->column(columnOf(g, "Fio"))->color().isValid());
        ASSERT_EQ(g->rowCount(), 2);
        EXPECT_EQ(g->cellText(1, columnOf(g, "UserName")), "olga");
        EXPECT_EQ(g->cellText(1, columnOf(g, "Passw")), "") << "nothing of the verifier";
        EXPECT_EQ(g->cellText(1, columnOf(g, "Dopusk")), "+");
        EXPECT_EQ(g->cellText(1, columnOf(g, "Lastdate")), "14.03.2026");
        EXPECT_FALSE(find<DBNavigator>(form, "DBNavigator1")
                         ->button(DBNavigator::Post)
                         ->toolTip()
                         .isEmpty());
        press(form, "bbCancel");
    });
}

TEST_F(UsersTest, TheTitleBarDropsAnUnpostedChangeWhileOkStoresIt)
{
    signInAdmin();
    const struct
    {
        bool ok;
        const char *expected;
    } cases[] = {{false, "Ольга Петровна"}, {true, "Ольга Ивановна"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ok);
        openUsers([&](QWidget *form) {
            selectCell(grid(form), 1, "Fio");
            typeKeys(form, "Ольга Ивановна");
            if (c.ok) {
                press(form, "bbOk");
            } else {
                expectMessage("Сохранить изменения?", QMessageBox::Question, QMessageBox::No);
                form->close();
            }
        });
        EXPECT_EQ(stored("SELECT Fio FROM users WHERE UserId = 2").toString(), c.expected);
        EXPECT_FALSE(findScreen<TFormLogin>("TFormLogin")->tableUsers()->isOpen());
    }
}

TEST_F(UsersTest, ATypedPasswordIsStoredAsItsVerifierAndDrawnAsStars)
{
    signInAdmin();
    openUsers([&](QWidget *form) {
        DBGrid *g = grid(form);
        selectCell(g, 1, "Passw");
        pressKeyIn(form, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(g->editor());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "") << "the editor starts empty";
        typeKeys(form, "новый-пароль");
        EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
        EXPECT_EQ(editor->displayText(), QString(12, '*'));
        repeatPassword("новый-пароль");
        pressKeyIn(form, Qt::Key_Tab);
        EXPECT_EQ(g->cellText(1, columnOf(g, "Passw")), QString(12, '*'));
        press(form, "bbOk");
    });
    const QString verifier = stored("SELECT Passw FROM users WHERE UserId = 2").toString();
    EXPECT_NE(verifier, "новый-пароль");
    EXPECT_TRUE(verifier.startsWith("$argon2id$"));
    EXPECT_TRUE(Password::verify(verifier, "новый-пароль"));
    EXPECT_FALSE(Password::verify(verifier, "olga-pass"));
}

TEST_F(UsersTest, ARowPostedWithoutATypedPasswordKeepsItsVerifier)
{
    const QString before = stored("SELECT Passw FROM users WHERE UserId = 2").toString();
    signInAdmin();
    openUsers([&](QWidget *form) {
        selectCell(grid(form), 1, "Passw");
        pressKeyIn(form, Qt::Key_F2);  // opened and left without typing
        pressKeyIn(form, Qt::Key_Tab); // UserType
        pressKeyIn(form, Qt::Key_Tab); // Kodfil
        typeKeys(form, "5");
        press(form, "bbOk");
    });
    EXPECT_EQ(stored("SELECT Kodfil FROM users WHERE UserId = 2").toInt(), 5);
    EXPECT_EQ(stored("SELECT Passw FROM users WHERE UserId = 2").toString(), before);
}

TEST_F(UsersTest, TheUserTypeIsPickedFromAAndU)
{
    signInAdmin();
    openUsers([&](QWidget *form) {
        DBGrid *g = grid(form);
        selectCell(g, 1, "UserType");
        typeKeys(form, "a");
        auto *pick = qobject_cast<QComboBox *>(g->editor());
        ASSERT_NE(pick, nullptr);
        // The codes with their names; the code goes into the field.
        QStringList items;
        for (int i = 0; i < pick->count(); ++i)
            items << pick->itemText(i);
        EXPECT_EQ(items, QStringList({"A — администратор", "U — пользователь"}));
        EXPECT_EQ(pick->currentData().toString(), "A");
        // Made an administrator, a user is given a password the rule can judge.
        expectMessage("Администратору нужен свой пароль не короче 8 символов: введите его в "
                      "поле пароля.",
                      QMessageBox::Critical);
        press(form, "bbOk");
        expectAllShown();
        typePassword(form, 1, "olga-admin-1");
        press(form, "bbOk");
    });
    EXPECT_EQ(stored("SELECT UserType FROM users WHERE UserId = 2").toString(), "A");
}

TEST_F(UsersTest, ANewUserGetsNoAccessUnlessItIsSet)
{
    signInAdmin();
    openUsers([&](QWidget *form) {
        navigate(form, DBNavigator::Insert);
        selectCell(grid(form), grid(form)->currentRow(), "UserName");
        typeKeys(form, "petr");
        pressKeyIn(form, Qt::Key_Tab);
        typeKeys(form, "petr-pass");
        repeatPassword("petr-pass");
        press(form, "bbOk");
    });
    EXPECT_EQ(stored("SELECT COUNT(*) FROM users WHERE UserName = 'petr' AND Dopusk = FALSE "
                     "AND UserType = 'U' AND UserId = 3")
                  .toInt(),
              1);
    EXPECT_TRUE(Password::verify(
        stored("SELECT Passw FROM users WHERE UserName = 'petr'").toString(), "petr-pass"));

    // A new row nobody typed into is dropped by OK, not refused or stored blank.
    openUsers([&](QWidget *form) {
        navigate(form, DBNavigator::Insert);
        press(form, "bbOk");
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_EQ(stored("SELECT COUNT(*) FROM users").toInt(), 3);
}

// The sign-in finds a user by name in any letter case, so names are unique that way; a user's
// branch exists; an administrator's password is long enough and not the name.
TEST_F(UsersTest, NamesBranchesAndAdministratorPasswordsAreChecked)
{
    signInAdmin();
    const struct
    {
        const char *name, *password, *type, *kodfil, *message;
    } cases[] = {
        {"OLGA", "olga-pass-2", "U", "", "Пользователь с именем \"OLGA\" уже есть."},
        {"Boss", "1", "A", "", "Пароль администратора должен содержать не менее 8 символов."},
        {"Начальник", "НАЧАЛЬНИК", "A", "",
         "Пароль администратора не должен совпадать с именем пользователя."},
        {"petr", "petr-pass", "U", "77", "Филиала 77 нет в справочнике филиалов (поле Филиал)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        openUsers([&](QWidget *form) {
            navigate(form, DBNavigator::Insert);
            selectCell(grid(form), grid(form)->currentRow(), "UserName");
            typeKeys(form, QString::fromUtf8(c.name));
            pressKeyIn(form, Qt::Key_Tab);
            typeKeys(form, QString::fromUtf8(c.password));
            repeatPassword(QString::fromUtf8(c.password));
            selectCell(grid(form), grid(form)->currentRow(), "UserType");
            typeKeys(form, c.type);
            if (*c.kodfil) {
                selectCell(grid(form), grid(form)->currentRow(), "Kodfil");
                typeKeys(form, c.kodfil);
            }
            expectMessage(QString::fromUtf8(c.message), QMessageBox::Critical);
            press(form, "bbOk");
            expectAllShown();
            EXPECT_TRUE(form->isVisible());
            press(form, "bbCancel");
        });
        EXPECT_EQ(stored("SELECT COUNT(*) FROM users").toInt(), 2);
    }
    // An administrator with a sound password, in branch 5, is stored.
    openUsers([&](QWidget *form) {
        navigate(form, DBNavigator::Insert);
        selectCell(grid(form), grid(form)->currentRow(), "UserName");
        typeKeys(form, "boss");
        pressKeyIn(form, Qt::Key_Tab);
        typeKeys(form, "крепкий пароль");
        repeatPassword("крепкий пароль");
        selectCell(grid(form), grid(form)->currentRow(), "UserType");
        typeKeys(form, "A");
        selectCell(grid(form), grid(form)->currentRow(), "Kodfil");
        typeKeys(form, "5");
        press(form, "bbOk");
    });
    EXPECT_EQ(stored("SELECT COUNT(*) FROM users WHERE UserName = 'boss' AND UserType = 'A' AND "
                     "Kodfil = 5")
                  .toInt(),
              1);
}

// The signed-in administrator cannot take their own access or rights away, nor delete their
// own row; the refusal leaves the row as it was.
TEST_F(UsersTest, TheAdministratorCannotLockThemselvesOut)
{
    signInAdmin();
    openUsers([&](QWidget *form) {
        DBGrid *g = grid(form);
        selectCell(g, 0, "Dopusk");
        typeKeys(form, "F");
        expectMessage("Нельзя снять допуск или права администратора со своей учётной записи.",
                      QMessageBox::Critical);
        press(form, "bbOk");
        expectAllShown();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(users(form)->state(), Dataset::State::Edit);
        cancelRow(form);

        selectCell(g, 0, "UserType");
        typeKeys(form, "u");
        expectMessage("Нельзя снять допуск или права администратора со своей учётной записи.",
                      QMessageBox::Critical);
        pressKeyIn(form, Qt::Key_Down);
        expectAllShown();
        cancelRow(form);

        selectCell(g, 0, "UserName");
        expectMessage("Удалить запись?", QMessageBox::Question, QMessageBox::Yes);
        expectMessage("Нельзя удалить свою собственную учётную запись.", QMessageBox::Critical);
        navigate(form, DBNavigator::Delete);
        expectAllShown();
        press(form, "bbCancel");
    });
    EXPECT_EQ(stored("SELECT COUNT(*) FROM users WHERE UserId = 1 AND UserType = 'A' AND "
                     "Dopusk = TRUE")
                  .toInt(),
              1);
}

TEST_F(UsersTest, TheLastAdministratorWithAccessStays)
{
    openUsersUnsigned([&](QWidget *form) {
        DBGrid *g = grid(form);
        selectCell(g, 0, "Dopusk");
        typeKeys(form, "F");
        expectMessage("Нельзя лишить допуска или прав последнего администратора с допуском к "
                      "работе.",
                      QMessageBox::Critical);
        press(form, "bbOk");
        expectAllShown();
        cancelRow(form);

        expectMessage("Удалить запись?", QMessageBox::Question, QMessageBox::Yes);
        expectMessage("Нельзя удалить последнего администратора с допуском к работе.",
                      QMessageBox::Critical);
        navigate(form, DBNavigator::Delete);
        expectAllShown();

        // With another administrator given access, the first one may lose it.
        typePassword(form, 1, "olga-admin-1");
        selectCell(g, 1, "UserType");
        typeKeys(form, "A");
        pressKeyIn(form, Qt::Key_Up);
        selectCell(g, 0, "Dopusk");
        typeKeys(form, "F");
        press(form, "bbOk");
    });
    EXPECT_EQ(stored("SELECT Dopusk FROM users WHERE UserId = 1").toInt(), 0);
    EXPECT_EQ(stored("SELECT UserType FROM users WHERE UserId = 2").toString(), "A");
}

TEST_F(UsersTest, ANumberAnotherUserHasIsRefused)
{
    signInAdmin();
    openUsers([&](QWidget *form) {
        selectCell(grid(form), 1, "UserId");
        typeKeys(form, "1");
        expectMessage("Пользователь с номером 1 уже есть.", QMessageBox::Critical);
        press(form, "bbOk");
        expectAllShown();
        EXPECT_EQ(users(form)->state(), Dataset::State::Edit);
        press(form, "bbCancel");
    });
    EXPECT_EQ(stored("SELECT COUNT(*) FROM users WHERE UserId = 2").toInt(), 1);
}

// Today is 15.03.2026. A last working day after today would be taken at sign-in for a clock
// set back and cost the user their access; it is refused, today is taken.
TEST_F(UsersTest, ALastWorkingDayAfterTodayIsRefused)
{
    signInAdmin();
    const struct
    {
        const char *typed;
        bool refused;
        QDate expected;
    } cases[] = {{"16.03.2026", true, QDate(2026, 3, 14)},
                 {"15.03.2026", false, QDate(2026, 3, 15)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        openUsers([&](QWidget *form) {
            selectCell(grid(form), 1, "Lastdate");
            typeKeys(form, c.typed);
            if (c.refused)
                expectMessage("Дата последнего рабочего дня не может быть позже сегодняшней: "
                              "пользователь потеряет допуск к работе.",
                              QMessageBox::Critical);
            press(form, "bbOk");
            expectAllShown();
            EXPECT_EQ(form->isVisible(), c.refused);
            if (c.refused)
                press(form, "bbCancel");
        });
        EXPECT_EQ(stored("SELECT Lastdate FROM users WHERE UserId = 2").toDate(), c.expected);
    }
}

TEST_F(UsersTest, AboutNamesTheProgramAndItsVersion)
{
    signInAdmin();
    whenModal("TAboutB", [&](QWidget *about) {
        EXPECT_EQ(about->windowTitle(), "About Kadrix");
        EXPECT_EQ(find<QLabel>(about, "ProductName")->text(), "КАДРИКС");
        EXPECT_EQ(find<QLabel>(about, "Version")->text(), "Version 1.2");
        EXPECT_FALSE(find<QLabel>(about, "ProgramIcon")->pixmap().isNull());
        click(find<QPushButton>(about, "OKButton"));
    });
    click(find<QAction>(findScreen("TTopForm"), "About1"));
    expectAllShown();
}

} // namespace

// A name longer than users.UserName is refused with a message, not cut by the editor: a cut
// name could never sign in. One of the field's width is stored whole.
TEST_F(UsersTest, ANameLongerThanItsFieldIsRefused)
{
    const QString tooLong = "Александра_Константиновна_1"; // 27 characters
    const QString twenty = "Константин_Петрович1";
    ASSERT_EQ(twenty.size(), 20);
    signInAdmin();
    openUsers([&](QWidget *form) {
        DBGrid *g = grid(form);
        for (const bool newRow : {true, false}) {
            SCOPED_TRACE(newRow);
            if (newRow)
                navigate(form, DBNavigator::Insert);
            selectCell(g, newRow ? g->currentRow() : 1, "UserName");
            typeKeys(form, tooLong);
            expectMessage(QString("Имя пользователя \"%1\" длиннее 20 символов: войти под ним "
                                  "было бы нельзя. Введите имя короче.")
                              .arg(tooLong),
                          QMessageBox::Critical);
            press(form, "bbOk");
            expectAllShown();
            EXPECT_TRUE(form->isVisible());
            auto *editor = qobject_cast<QLineEdit *>(g->editor());
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->text(), tooLong) << "kept for correction";
            editor->clear();
            // Names are unique in any letter case: the second user gets its own name.
            typeKeys(form, newRow ? twenty : twenty.toUpper().left(19) + "2");
            pressKeyIn(form, Qt::Key_Tab);
            typeKeys(form, "pass-1234");
            repeatPassword("pass-1234");
            if (!newRow)
                press(form, "bbOk");
            else
                pressKeyIn(form, Qt::Key_Down); // posts the new row
        }
    });
    EXPECT_EQ(stored("SELECT COUNT(*) FROM users WHERE UserName = ?", {twenty}).toInt(), 1);
    EXPECT_EQ(
        stored("SELECT COUNT(*) FROM users WHERE UserName = ?", {twenty.toUpper().left(19) + "2"})
            .toInt(),
        1);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM users WHERE UserName LIKE 'Александра%'").toInt(), 0);
}
