#include "tformlogin.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/journal/journal.h"
#include "core/password.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "shell/dailybackup.h"
#include "shell/screens.h"
#include "shell/starecho.h"
#include "ui/messages.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const WrongNameOrPassword = "Неверное имя пользователя или пароль !!!";
const char *const NoAccess = "У вас нет допуска к работе!\r\nОбратитесь к Администратору!";
const char *const NoPassword =
    "Пароль пользователя ещё не задан.\r\nАдминистратор задаёт его в списке пользователей.";

// Closes a table on every way out of a scope; an unposted change is dropped.
class CloseOnExit
{
public:
    explicit CloseOnExit(Dataset &ds) : m_ds(ds) {}
    ~CloseOnExit()
    {
        try {
            m_ds.close();
        } catch (...) {
        }
    }

private:
    Dataset &m_ds;
};

} // namespace

TFormLogin::TFormLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName("TFormLogin");
    setWindowTitle("Ввод имени и пароля пользователя");

    m_tableUsers = new Table("users.DB", this);
    m_tableUsers->setObjectName("TableUsers");

    m_loginName = new QLineEdit(this);
    m_loginName->setObjectName("LoginName");
    m_loginPass = new QLineEdit(this);
    m_loginPass->setObjectName("LoginPass");
    setStarEcho(m_loginPass);

    m_ok = new QPushButton("OK", this);
    m_ok->setObjectName("BitBtn1");
    m_ok->setDefault(true);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName("BitBtn2");
    m_cancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(new QLabel("Пользователь", this), m_loginName);
    form->addRow(new QLabel("Пароль", this), m_loginPass);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    connect(m_ok, &QPushButton::clicked, this, &TFormLogin::BitBtn1Click);
    connect(m_cancel, &QPushButton::clicked, this, &TFormLogin::BitBtn2Click);
}

TFormLogin::~TFormLogin() = default;

TFormLogin::Outcome TFormLogin::signIn(const QString &name, const QString &password)
{
    // The embedded store has no table password or shared control directory to hand over;
    // what the engine needs before users.DB opens is the connection itself.
    if (!Database::isOpen())
        Database::open(Settings::databasePath());

    Table &users = *m_tableUsers;
    users.open();
    CloseOnExit closeUsers(users);

    Field *userName = users.fieldByName("UserName");
    Field *passw = users.fieldByName("Passw");
    const QString folded = foldCase(name);
    bool found = false;
    bool named = false;
    bool withoutPassword = false;
    for (users.first(); !users.eof(); users.next()) {
        if (foldCase(userName->asString()) != folded)
            continue;
        named = true;
        if (passw->asString().trimmed().isEmpty()) {
            withoutPassword = true;
            continue;
        }
        if (Password::verify(passw->asString(), password)) {
            found = true;
            break;
        }
    }
    if (!named)
        Password::verifyNone(password); // an unknown name takes as long as a wrong password
    if (!found) {
        Transaction journalled;
        // A name no user has may be a password typed into the wrong field: only its length is
        // kept.
        if (named)
            Journal::appendAs({}, name, {}, Journal::SignInRefused, {}, 0,
                              withoutPassword ? QString("Пароль не задан")
                                              : QString("Неверный пароль"));
        else
            Journal::appendAs({}, Journal::UnknownName, {}, Journal::SignInRefused, {}, 0,
                              Journal::unknownNameText(name));
        journalled.commit();
        return withoutPassword ? Outcome::NoPassword : Outcome::NoMatch;
    }

    Field *dopusk = users.fieldByName("Dopusk");
    Field *lastdate = users.fieldByName("Lastdate");
    const QDate today = Clock::today();
    const QDate last = lastdate->asDate(); // invalid when empty: counts as earlier
    // An empty access flag grants nothing: only an explicit "true" lets a user work.
    const bool mayWork =
        !dopusk->isNull() && dopusk->asBoolean() && (!last.isValid() || last <= today);

    const QVariant userId = users.fieldByName("UserId")->value();
    const QVariant kodfil = users.fieldByName("Kodfil")->value();
    if (!mayWork) {
        Transaction journalled;
        users.edit();
        const bool clockBack = last.isValid() && last > today;
        if (clockBack)
            lastdate->setAsDate(today);
        dopusk->setAsBoolean(false);
        users.post();
        Journal::appendAs(userId, name, kodfil, Journal::SignInRefused, {}, 0,
                          clockBack ? QString("Дата последнего входа позже сегодняшней (часы "
                                              "переведены назад); допуск снят")
                                    : QString("Нет допуска к работе"));
        journalled.commit();
        return Outcome::Refused;
    }

    SessionState session;
    session.UserType = users.fieldByName("UserType")->asString();
    session.UserId = users.fieldByName("UserId")->asInteger();
    session.Fio = users.fieldByName("Fio")->asString();
    session.Kodfil = users.fieldByName("Kodfil")->asInteger();
    Transaction journalled;
    users.edit();
    lastdate->setAsDate(today);
    users.post();
    Journal::appendAs(userId, name, kodfil, Journal::SignIn, {}, 0,
                      session.UserType == "A" ? QString("Администратор") : QString("Оператор"));
    journalled.commit();
    session.SignInDate = shortDateText(lastdate->asDate());
    users.close();
    session.LoginName = name;
    session.signedIn = true;
    // Filled only now that the stamp is stored: a failed sign-in leaves the session empty. The
    // run's key to its working rows stays as it was.
    session.Session = SessionState::current().Session;
    SessionState::current() = session;
    return Outcome::Accepted;
}

void TFormLogin::BitBtn1Click()
{
    Outcome outcome = Outcome::NoMatch;
    const QString name = m_loginName->text();
    const QString password = m_loginPass->text();
    if (!guarded([&] { outcome = signIn(name, password); }, this))
        return;

    switch (outcome) {
    case Outcome::NoMatch:
        Messages::warning(WrongNameOrPassword, this);
        break;
    case Outcome::Refused:
        Messages::warning(NoAccess, this);
        break;
    case Outcome::NoPassword:
        Messages::warning(NoPassword, this);
        break;
    case Outcome::Accepted:
        hide();
        if (QWidget *top = Screens::find("TTopForm")) {
            top->show();
            runDailyBackup(top);
        }
        break;
    }
}

void TFormLogin::signInAgain()
{
    SessionState fresh;
    fresh.Session = SessionState::current().Session;
    SessionState::current() = fresh;
    m_loginName->clear();
    m_loginPass->clear();
    show();
    activateWindow();
    m_loginName->setFocus();
}

void TFormLogin::BitBtn2Click()
{
    close();
}

void TFormLogin::reject()
{
    BitBtn2Click();
}

void TFormLogin::closeEvent(QCloseEvent *event)
{
    // Not QDialog's handler: it would route the close back through reject().
    event->accept();
    if (m_closing)
        return;
    m_closing = true;
    Q_EMIT closed();
}

void TFormLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace kadrix
