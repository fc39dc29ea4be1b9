#include "support/harness.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/report/reportregistry.h"
#include "core/sessionstate.h"
#include "shell/screens.h"
#include "shell/ttopform.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QSqlQuery>
#include <QToolButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class TopFormTest : public ScreenTest
{
protected:
    TTopForm *top() { return findScreen<TTopForm>("TTopForm"); }
    QList<QAction *> bar() { return find<QMenuBar>(top(), "mmZefo")->actions(); }
};

} // namespace

TEST_F(TopFormTest, OpensMaximisedWithPanelsAndStatus)
{
    ASSERT_TRUE(signIn("Admin", AdminPassword));
    TTopForm *w = top();
    EXPECT_EQ(w->windowTitle(), "Кадрикс");
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w->statusPanelText(0), "Status: A");
    EXPECT_EQ(w->statusPanelText(1), "User: Admin"); // the name as typed
    EXPECT_EQ(w->statusPanelText(2), "Version: 1.2");
    auto *status = find<QStatusBar>(find<QFrame>(w, "PaBottom"), "StZefo");
    const QList<QLabel *> panels = status->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 3);
    const int widths[] = {275, 150, 150};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(panels[i]->text(), w->statusPanelText(i));
        EXPECT_EQ(panels[i]->width(), widths[i]);
    }
    EXPECT_EQ(find<QFrame>(w, "PaTop")->height(), 30);
    EXPECT_EQ(find<QFrame>(w, "PaBottom")->height(), 30);
    QFrame *middle = find<QFrame>(w, "PaMiddle");
    EXPECT_TRUE(middle->autoFillBackground());
    EXPECT_EQ(middle->palette().color(QPalette::Window), QColor(0, 128, 0));
    const struct
    {
        const char *name, *hint;
    } buttons[] = {{"SpeedButton1", "Работа с клиентами"}, {"SpeedButton2", "Работа со складом"}};
    for (const auto &b : buttons) {
        auto *button = find<QToolButton>(find<QFrame>(w, "PaTop"), b.name);
        EXPECT_EQ(button->toolTip(), b.hint);
        EXPECT_FALSE(button->icon().isNull());
    }
}

TEST_F(TopFormTest, MenuTree)
{
    const struct
    {
        const char *name, *under, *caption;
    } items[] = {
        {"N1", "", "&Клиенты"},
        {"N2", "N1", "&Работа с клиентами"},
        {"NChangeUser", "N1", "Сменить пользователя"},
        {"N4", "N1", "Вы&ход"},
        {"N5", "", "&Склад"},
        {"N8", "", "Документы"},
        {"N18", "N8", "Остатки по складу"},
        {"N19", "N8", "Отчёт по отпечатанным фото"},
        {"N20", "N8", "Отчёт по проданным товарам"},
        {"N21", "N8", "Неоплаченные товары"},
        {"N22", "N8", "Неоплаченные фото"},
        {"N23", "N8", "<<< СВОДНЫЙ ОТЧЁТ >>>"},
        {"N9", "", "Справочники"},
        {"N3", "N9", "Типы и тарифы &фотографий"},
        {"N6", "N9", "Скидки"},
        {"N7", "N9", "Филиалы"},
        {"N13", "N9", "Банковские реквизиты"},
        {"N14", "N9", "Показания счётчика"},
        {"N15", "N9", "Настройка системы подарков"},
        {"N17", "N9", "Общий справочник"},
        {"N24", "N9", "Типы клиентов"},
        {"N10", "", "Администратор"},
        {"N11", "N10", "Пользователи"},
        {"N12", "N10", "Протокол"},
        {"N16", "N10", "Расход по кассе"},
        {"About1", "", "About"},
    };
    QStringList barNames;
    for (const auto &item : items) {
        SCOPED_TRACE(item.name);
        auto *action = find<QAction>(top(), item.name);
        EXPECT_EQ(action->text(), item.caption);
        if (*item.under) {
            EXPECT_TRUE(find<QMenu>(top(), item.under)->actions().contains(action));
        } else {
            barNames << item.name;
        }
    }
    QStringList shown;
    for (QAction *a : bar())
        shown << a->objectName();
    EXPECT_EQ(shown, barNames); // positions 0..5
    EXPECT_EQ(find<QAction>(top(), "N2")->shortcut(), QKeySequence(Qt::Key_F2));
}

// A command is usable exactly when the screen it opens is part of the program; until then it
// is there, greyed out.
TEST_F(TopFormTest, CommandsFollowTheirScreens)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const struct
    {
        const char *control, *screen;
    } commands[] = {{"N2", "TfmKlient"},   {"SpeedButton1", "TfmKlient"},
                    {"N5", "TfmSklad"},    {"SpeedButton2", "TfmSklad"},
                    {"N19", "TfmDate"},    {"N23", "TfmSvodRep"},
                    {"N3", "TfmGuide"},    {"N24", "TfmGuide"},
                    {"N11", "TUsersForm"}, {"N16", "Tfmrasxk"},
                    {"About1", "TAboutB"}};
    for (const auto &c : commands) {
        SCOPED_TRACE(c.control);
        QObject *control = find<QObject>(top(), c.control);
        const bool enabled = qobject_cast<QAction *>(control)
                                 ? qobject_cast<QAction *>(control)->isEnabled()
                                 : qobject_cast<QWidget *>(control)->isEnabled();
        EXPECT_EQ(enabled, Screens::exists(c.screen));
    }
    EXPECT_TRUE(find<QAction>(top(), "N4")->isEnabled());
    EXPECT_TRUE(find<QAction>(top(), "N12")->isEnabled());
}

// F2 reaches the client workspace from anywhere in the main window; while the workspace is
// not part of the program the key does nothing.
TEST_F(TopFormTest, F2OpensTheClientWorkspace)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QAction *n2 = find<QAction>(top(), "N2");
    EXPECT_EQ(n2->isEnabled(), Screens::exists("TfmKlient"));
    bool opened = false;
    if (Screens::exists("TfmKlient"))
        whenModal("TfmKlient", [&](QWidget *w) {
            opened = true;
            w->close();
        });
    top()->activateWindow();
    pressKey(find<QToolButton>(top(), "SpeedButton2"), Qt::Key_F2);
    EXPECT_EQ(opened, Screens::exists("TfmKlient"));
}

namespace {
class UserTypeRuleTest : public TopFormTest, public ::testing::WithParamInterface<const char *>
{
};
} // namespace

// "U" greys out the reference books and the administrator menu and nothing else; any other
// type keeps them.
TEST_P(UserTypeRuleTest, MenuRights)
{
    const QString userType = GetParam();
    addUser(2, "oper", "pw", userType);
    ASSERT_TRUE(signIn("oper", "pw"));
    EXPECT_EQ(top()->statusPanelText(0), "Status: " + userType);
    const QList<QAction *> items = bar();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[3]->isEnabled(), userType != "U");
    EXPECT_EQ(items[4]->isEnabled(), userType != "U");
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->isEnabled(), Screens::exists("TfmSklad"));
    EXPECT_TRUE(items[2]->isEnabled());
    EXPECT_EQ(items[5]->isEnabled(), Screens::exists("TAboutB"));
}

INSTANTIATE_TEST_SUITE_P(TopForm, UserTypeRuleTest, ::testing::Values("U", "A", "X"));

namespace {
class ClosingTest : public TopFormTest, public ::testing::WithParamInterface<bool>
{
};
} // namespace

TEST_P(ClosingTest, EndsTheProgram)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    if (GetParam())
        click(find<QAction>(top(), "N4")); // "Вы&ход"
    else
        top()->close(); // the title bar's button
    EXPECT_TRUE(startup().hasEnded());
    EXPECT_EQ(startup().exitCode(), 0);
    EXPECT_FALSE(top()->isVisible());
    EXPECT_FALSE(findScreen("TFormLogin")->isVisible());
}

INSTANTIATE_TEST_SUITE_P(TopForm, ClosingTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Exit" : "TitleBar"; });

// The session's working lines go when the program ends: no later session could see them.
// Another workstation's lines, and the lines the command line staged for an operator, stay.
TEST_F(TopFormTest, EndingTheProgramTakesOnlyItsSessionsWorkingLines)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    const int own = SessionState::current().Session;
    const int other = own == 7 ? 8 : 7;
    const int staged = -1; // the command line's lines for the operator of UserId 1
    for (const int session : {own, other, staged}) {
        Database::exec("INSERT INTO insklad (Kart, Kol, Sessionid) VALUES ('A1', 1, ?)", {session});
        Database::exec("INSERT INTO podarok (Kart, Kol, Sessionid) VALUES ('A1', 1, ?)", {session});
        Database::exec("INSERT INTO input (Kod, Kol, Sessionid) VALUES ('A1', 1, ?)", {session});
    }
    top()->close();
    ASSERT_TRUE(startup().hasEnded());
    for (const char *table : {"insklad", "podarok", "input"}) {
        SCOPED_TRACE(table);
        QSqlQuery q =
            Database::exec(QString("SELECT Sessionid FROM %1 ORDER BY Sessionid").arg(table));
        QList<int> left;
        while (q.next())
            left << q.value(0).toInt();
        EXPECT_EQ(left, (QList<int>{staged, other}));
    }
}

// Another user takes over without a restart: the sign-in screen asks again under its own rules,
// and the session, the status bar and the rights are those of the new user.
TEST_F(TopFormTest, ChangingTheUserSignsInAgain)
{
    addUser(2, "oper", "oper-pass-1", "U", true, QVariant(), 1, "Оператор Петрова");
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    click(find<QAction>(top(), "NChangeUser"));
    EXPECT_FALSE(top()->isVisible());
    auto *login = findScreen("TFormLogin");
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(startup().hasEnded());
    EXPECT_FALSE(SessionState::current().signedIn);
    EXPECT_EQ(find<QLineEdit>(login, "LoginName")->text(), "");
    EXPECT_EQ(find<QLineEdit>(login, "LoginPass")->text(), "");

    expectMessage("Неверное имя пользователя или пароль !!!", QMessageBox::Warning);
    EXPECT_FALSE(signIn("oper", "wrong-pass"));
    expectAllShown();
    ASSERT_TRUE(signIn("oper", "oper-pass-1"));
    const SessionState &session = SessionState::current();
    EXPECT_EQ(session.UserId, 2);
    EXPECT_EQ(session.UserType, "U");
    EXPECT_EQ(session.Fio, "Оператор Петрова");
    EXPECT_EQ(top()->statusPanelText(1), "User: oper");
    EXPECT_EQ(top()->statusPanelText(0), "Status: U");
    EXPECT_FALSE(bar().at(3)->isEnabled()) << "an operator reaches no reference book";
    EXPECT_FALSE(bar().at(4)->isEnabled());
}

// "Отчёт по проданным товарам" is run for the day of the click, not of the sign-in. The test
// registers its own TProdRep layout to see the parameters the command passes.
TEST_F(TopFormTest, DaysSalesReportCoversTheCurrentDay)
{
    QVariantHash passed;
    ReportEntry entry;
    entry.name = "TProdRep";
    entry.caption = "Проданные товары";
    entry.parameters = {{"dd", FieldType::Date, "день"}};
    entry.render = [&](const QVariantHash &values, const QString &) {
        passed = values;
        return ReportDocument();
    };
    ReportRegistry::add(entry);

    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(23, 59, 0)));
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    Clock::set(QDateTime(QDate(2026, 3, 16), QTime(0, 5, 0)));
    whenModal("ReportPreview", [](QWidget *preview) { preview->close(); });
    click(find<QAction>(top(), "N20"));
    EXPECT_EQ(passed.value("dd").toDate(), QDate(2026, 3, 16));
}
