#include "commandline.h"

#include "app/arguments.h"
#include "app/exchangecommand.h"
#include "app/operationscommand.h"
#include "app/reportcommand.h"
#include "app/reportlayouts.h"
#include "core/database.h"
#include "core/demodata.h"
#include "core/error.h"
#include "core/password.h"
#include "core/settings.h"
#include "shell/startup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace kadrix {

namespace {

const char *const Usage =
    "Usage:\n"
    "  kadrix [--settings FILE] [--database PATH]\n"
    "      Starts the program (creates the database on first start).\n"
    "  kadrix init --database PATH --admin NAME\n"
    "      Creates a new database with its starting rows and the first administrator NAME;\n"
    "      the password is read as one line from standard input (at least 8 characters,\n"
    "      not the administrator's name).\n"
    "  kadrix demo --database PATH --admin NAME [--clients N] [--orders N] [--sales N]\n"
    "              [--movements N]\n"
    "      As init, then fills the database with a year of a believable shop: N clients,\n"
    "      photo orders, sales and waybill lines (defaults 300, 3000, 3000, 2000).\n"
    "  kadrix report NAME [--database PATH] [--param NAME=VALUE]... [--title TEXT] --pdf FILE\n"
    "      Prints the layout NAME (its class name) on the database to a PDF file\n"
    "      (--pdf - writes it to standard output).\n"
    "\n"
    "Global options:\n"
    "  --settings FILE   the installation's settings file (INI); it must exist\n"
    "  --database PATH   this run's database, overriding the setting: a file, or a server's\n"
    "                    postgresql://HOST[:PORT]/NAME?user=USER (password from ~/.pgpass)\n"
    "  --help            this text; kadrix COMMAND --help tells about one command\n"
    "\n"
    "No command overwrites an existing database.\n";

const char *const InitUsage =
    "Usage:\n"
    "  kadrix [--settings FILE] init --database PATH --admin NAME\n"
    "      Creates a new database at PATH with its starting rows and the first administrator\n"
    "      NAME (at most 20 characters); the password is read as one line from standard\n"
    "      input. An existing file is never overwritten; the database appears at PATH only\n"
    "      once it is complete.\n";

const char *const DemoUsage =
    "Usage:\n"
    "  kadrix [--settings FILE] demo --database PATH --admin NAME [--clients N] [--orders N]\n"
    "                                [--sales N] [--movements N]\n"
    "      As init, then fills the database with a year of a believable shop: N clients,\n"
    "      photo orders, sales and waybill lines (defaults 300, 3000, 3000, 2000; at most\n"
    "      10000000 each). The same sizes give the same shop. The database appears at PATH\n"
    "      only once it is complete; an interrupted run leaves nothing there.\n";

// The largest size of each part of a demo shop, far beyond any real shop: a million of each
// takes about 300 MB of memory, a minute and a 650 MB file, so this bound keeps a mistyped
// size from eating the machine's memory and disk.
constexpr int MaxDemoSize = 10'000'000;

// users.UserName holds 20 characters: a longer name would be stored cut and never sign in.
constexpr int AdminNameLength = 20;

// The options of a command ("" for the program itself) that take a value.
QStringList valuedOptions(const QString &command)
{
    if (command == "init")
        return {"--database", "--admin"};
    if (command == "demo")
        return {"--database", "--admin", "--clients", "--orders", "--sales", "--movements"};
    if (command == "report")
        return {"--database", "--param", "--title", "--pdf", "--csv"};
    if (command == "import")
        return {"--database", "--file"};
    if (command == "export")
        return {"--database", "--from", "--to", "--folder"};
    if (command == "backup")
        return {"--database", "--to"};
    if (command == "restore-access")
        return {"--database", "--user"};
    if (command == "migrate")
        return {"--from", "--to", "--admin", "--table-password-file", "--report"};
    return {"--database"};
}

// Pulls the global "--settings FILE" out of args, wherever it stands, without taking an
// option's value for it. Returns false (and sets error) when its value is missing.
bool takeSettings(QStringList &args, QString &value, QString &error)
{
    QStringList valued;
    for (const char *command :
         {"demo", "report", "import", "export", "backup", "restore-access", "migrate"})
        valued += valuedOptions(command);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--settings") {
            if (i + 1 >= args.size() || args[i + 1].startsWith("--")) {
                error = "option --settings needs a value";
                return false;
            }
            value = args[i + 1];
            args.remove(i, 2);
            return true;
        }
        if (valued.contains(args[i]))
            ++i;
    }
    return true;
}

// init and demo: a new database with its first administrator; demo then fills it.
int createCommand(const QStringList &args, bool demo)
{
    const char *command = demo ? "demo" : "init";
    const Arguments parsed = Arguments::parse(args, valuedOptions(command));
    if (!parsed.error.isEmpty())
        return fail(parsed.error);
    DemoSizes sizes;
    if (demo) {
        const QStringList sizeOptions = {"--clients", "--orders", "--sales", "--movements"};
        int *const targets[] = {&sizes.clients, &sizes.orders, &sizes.sales, &sizes.movements};
        for (int i = 0; i < sizeOptions.size(); ++i) {
            const QString &option = sizeOptions[i];
            if (!parsed.values.contains(option))
                continue;
            const QString value = parsed.values.value(option);
            bool ok = false;
            const qlonglong n = value.toLongLong(&ok);
            if (!ok || n < 0)
                return fail(
                    QString("%1 needs a whole number of 0 or more, not \"%2\"").arg(option, value));
            if (n > MaxDemoSize)
                return fail(QString("%1 %2 is too large: a demo shop has at most %3 of each")
                                .arg(option, value)
                                .arg(MaxDemoSize));
            *targets[i] = int(n);
        }
    }
    if (!parsed.words.isEmpty())
        return fail(QString("unknown argument for %1: %2 (see kadrix %1 --help)")
                        .arg(command, parsed.words.first()));
    const QString database = parsed.values.value("--database");
    const QString admin = parsed.values.value("--admin").trimmed();
    if (database.isEmpty())
        return fail(QString("%1 needs --database PATH").arg(command));
    if (admin.isEmpty())
        return fail(QString("%1 needs --admin NAME").arg(command));
    if (admin.size() > AdminNameLength)
        return fail(QString("the administrator's name \"%1\" has %2 characters; at most %3 "
                            "fit (users.UserName)")
                        .arg(admin)
                        .arg(admin.size())
                        .arg(AdminNameLength));
    if (QFileInfo::exists(database))
        return fail(QString("refusing to overwrite an existing database: %1").arg(database));
    const QString password = readPasswordLine();
    if (password.isEmpty())
        return fail("no password on standard input");
    // A demo shop's administrator is an administrator too (and its operators share the
    // password).
    if (const QString problem = Password::adminPasswordProblem(admin, password); !problem.isEmpty())
        return fail(problem);
    try {
        // The database appears at its path only when complete, so nothing is left there to
        // clean up when it fails.
        Database::create(database, admin, password, [&] {
            if (demo)
                fillDemo(sizes);
        });
        Database::close();
    } catch (const Error &e) {
        Database::close();
        return fail(e.message(), 1);
    }
    std::cout << "Created " << database.toStdString() << std::endl;
    return 0;
}

} // namespace

int runCommandLine(int argc, char **argv)
{
    QCoreApplication::setOrganizationName("Kadrix");
    QCoreApplication::setApplicationName("kadrix");
    registerReportLayouts();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QString settingsFile, error;
    if (!takeSettings(args, settingsFile, error))
        return fail(error);
    const QString command = args.isEmpty() ? QString() : args.first();
    const bool demo = command == "demo";
    const bool create = command == "init" || demo;
    // These tell their own usage.
    const bool exchange = command == "import" || command == "export";
    const bool operations =
        command == "backup" || command == "check" || command == "restore-access" ||
        command == "migrate";
    const bool named = create || command == "report";
    if (!exchange && !operations &&
        Arguments::parse(named ? args.mid(1) : args, valuedOptions(command)).help) {
        if (create)
            std::cout << (demo ? DemoUsage : InitUsage);
        else if (command == "report")
            std::cout << reportUsage().toStdString();
        else
            std::cout << Usage << exchangeUsage().toStdString() << operationsUsage().toStdString()
                      << "\n"
                      << reportUsage().toStdString();
        return 0;
    }
    // A settings file named on purpose that is not there is a mistake (a typo, a missing
    // mount), not a request for the defaults: they would open another database.
    if (!settingsFile.isEmpty()) {
        const QFileInfo file(settingsFile);
        if (!file.exists())
            return fail(QString("settings file not found: %1").arg(settingsFile));
        if (!file.isFile() || !file.isReadable())
            return fail(QString("cannot read the settings file %1").arg(settingsFile));
        Settings::useFile(settingsFile);
    }
    if (command == "report")
        return reportCommand(args.mid(1)); // it has its own --help, listing the layouts
    if (operations) {
        std::optional<QCoreApplication> app;
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
        if (command == "backup")
            return backupCommand(args.mid(1));
        if (command == "migrate")
            return migrateCommand(args.mid(1));
        return command == "check" ? checkCommand(args.mid(1)) : restoreAccessCommand(args.mid(1));
    }
    if (exchange) {
        std::optional<QCoreApplication> app;
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
        return command == "import" ? importCommand(args.mid(1)) : exportCommand(args.mid(1));
    }
    if (create) {
        std::optional<QCoreApplication> app;
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
        return createCommand(args.mid(1), demo);
    }
    const Arguments parsed = Arguments::parse(args, {"--database"});
    if (!parsed.error.isEmpty())
        return fail(parsed.error);
    if (!parsed.words.isEmpty())
        return fail(QString("unknown command or argument: %1 (see kadrix --help)")
                        .arg(parsed.words.first()));
    if (!parsed.values.value("--database").isEmpty())
        Settings::setDatabasePath(parsed.values.value("--database"));
    return runGui();
}

} // namespace kadrix
