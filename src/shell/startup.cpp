#include "startup.h"

#include "core/store/database.h"
#include "core/error.h"
#include "core/sessionstate.h"
#include "core/store/serveraddress.h"
#include "core/settings.h"
#include "shell/firststartdialog.h"
#include "shell/screens.h"
#include "shell/tformlogin.h"
#include "ui/application.h"
#include "ui/enterkey.h"
#include "ui/messages.h"
#include "ui/qttranslations.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>

#include <cstdio>

namespace kadrix {

Startup::Startup(QObject *parent) : QObject(parent) {}

Startup::~Startup()
{
    Screens::destroyAll();
}

void Startup::end(int exitCode)
{
    if (m_ended)
        return;
    m_ended = true;
    m_exitCode = exitCode;
    // The session's working lines go with it: no later session sees them.
    if (Database::isOpen() && !Database::isReadOnly()) {
        try {
            EndSessionRows();
        } catch (const Error &e) {
            qWarning("The session's working lines are left: %s", qPrintable(e.message()));
        }
    }
    Q_EMIT ended(exitCode);
}

bool Startup::start()
{
    QGuiApplication::setApplicationDisplayName(Messages::title());
    installQtTranslations();
    installEnterPressesButtons();
    SessionState::clear();

    const QString path = Settings::databasePath();
    QString migratedAdmin, migratedPassword;
    // A server's database is made by `kadrix init`, never from here.
    if (!ServerAddress::isUrl(path) && !QFileInfo::exists(path)) {
        if (Database::isOpen())
            Database::close();
        FirstStartDialog ask(path);
        if (ask.exec() != QDialog::Accepted) {
            end(0);
            return false;
        }
        migratedAdmin = ask.migratedAdmin();
        migratedPassword = ask.migratedPassword();
    } else if (!Database::isOpen() || Database::path() != path) {
        if (!guarded([&] { Database::open(path); })) {
            end(1);
            return false;
        }
    }

    if (!guarded([] { Screens::createAll(); })) {
        end(1);
        return false;
    }
    auto *login = Screens::find<TFormLogin>("TFormLogin");
    connect(login, &TFormLogin::closed, this, [this] { end(0); });
    login->show();
    // A shop just moved from the old program: its administrator signs in with the password
    // just given, as if typed.
    if (!migratedAdmin.isEmpty()) {
        login->findChild<QLineEdit *>("LoginName")->setText(migratedAdmin);
        login->findChild<QLineEdit *>("LoginPass")->setText(migratedPassword);
        login->BitBtn1Click();
    }
    return true;
}

namespace {

int runInApplication()
{
    QApplication::setQuitOnLastWindowClosed(false); // the sign-in screen decides the end
    int code = 0;
    {
        Startup startup;
        if (!startup.start()) {
            code = startup.exitCode();
        } else {
            QObject::connect(&startup, &Startup::ended, qApp,
                             [](int exitCode) { QCoreApplication::exit(exitCode); });
            code = QApplication::exec();
        }
    }
    Database::close();
    return code;
}

} // namespace

int runGui()
{
    QCoreApplication *existing = QCoreApplication::instance();
    if (existing && !qobject_cast<QApplication *>(existing)) {
        std::fprintf(stderr, "kadrix: the window program needs a QApplication\n");
        return 1;
    }
    if (existing)
        return runInApplication();
    static int argc = 1;
    static char name[] = "kadrix";
    static char *argv[] = {name, nullptr};
    Application app(argc, argv);
    return runInApplication();
}

} // namespace kadrix
