#include "commandline.h"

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
    "      Prints the layout NAME (its class name) on the database to a PDF file.\n"
    "\n"
    "Global options:\n"
    "  --settings FILE   the installation's settings file (INI)\n"
    "  --database PATH   this run's database, overriding the setting\n"
    "  --help            this text\n"
    "\n"
    "No command overwrites an existing database.\n";

// Bad arguments exit with 2, a run that failed with 1.
int fail(const QString &message, int code = 2)
{
    std::cerr << "kadrix: " << message.toStdString() << std::endl;
    return code;
}

// Pulls "--name VALUE" out of args; returns false (and sets error) when the value is missing.
bool takeOption(QStringList &args, const QString &name, QString &value, QString &error)
{
    int i = args.indexOf(name);
    if (i < 0)
        return true;
    if (i + 1 >= args.size() || args[i + 1].startsWith("--")) {
        error = QString("option %1 needs a value").arg(name);
        return false;
    }
    value = args[i + 1];
    args.remove(i, 2);
    return true;
}

QString readPasswordLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return {};
    QString password = QString::fromStdString(line);
    if (password.endsWith('\r'))
        password.chop(1);
    return password;
}

// init and demo: a new database with its first administrator; demo then fills it.
int createCommand(QStringList args, bool demo)
{
    QString database, admin, error;
    const char *command = demo ? "demo" : "init";
    if (!takeOption(args, "--database", database, error) ||
        !takeOption(args, "--admin", admin, error))
        return fail(error);
    DemoSizes sizes;
    if (demo) {
        const QList<QPair<QString, int *>> options = {{"--clients", &sizes.clients},
                                                      {"--orders", &sizes.orders},
                                                      {"--sales", &sizes.sales},
                                                      {"--movements", &sizes.movements}};
        for (const auto &option : options) {
            QString value;
            if (!takeOption(args, option.first, value, error))
                return fail(error);
            if (value.isEmpty())
                continue;
            bool ok = false;
            *option.second = value.toInt(&ok);
            if (!ok || *option.second < 0)
                return fail(QString("%1 needs a whole number of 0 or more, not \"%2\"")
                                .arg(option.first, value));
        }
    }
    if (!args.isEmpty())
        return fail(QString("unknown argument for %1: %2").arg(command, args.first()));
    if (database.isEmpty())
        return fail(QString("%1 needs --database PATH").arg(command));
    if (admin.trimmed().isEmpty())
        return fail(QString("%1 needs --admin NAME").arg(command));
    if (QFileInfo::exists(database))
        return fail(QString("refusing to overwrite an existing database: %1").arg(database));
    const QString password = readPasswordLine();
    if (password.isEmpty())
        return fail("no password on standard input");
    if (!demo) {
        const QString problem = Password::adminPasswordProblem(admin, password);
        if (!problem.isEmpty())
            return fail(problem);
    }
    try {
        Database::create(database, admin, password);
        if (demo)
            fillDemo(sizes);
        Database::close();
    } catch (const Error &e) {
        Database::close();
        // A shop that could not be filled is not left half-made.
        QFile::remove(database);
        QFile::remove(database + "-wal");
        QFile::remove(database + "-shm");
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

    QString settingsFile, database, error;
    if (!takeOption(args, "--settings", settingsFile, error))
        return fail(error);
    if (!settingsFile.isEmpty())
        Settings::useFile(settingsFile);
    const QString command = args.isEmpty() ? QString() : args.first();
    if (command == "report")
        return reportCommand(args.mid(1)); // it has its own --help, listing the layouts
    if (command == "backup" || command == "check" || command == "restore-access") {
        std::optional<QCoreApplication> app;
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
        if (command == "backup")
            return backupCommand(args.mid(1));
        return command == "check" ? checkCommand(args.mid(1)) : restoreAccessCommand(args.mid(1));
    }
    if (command == "import" || command == "export") {
        std::optional<QCoreApplication> app;
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
        return command == "import" ? importCommand(args.mid(1)) : exportCommand(args.mid(1));
    }
    if (args.contains("--help") || args.contains("-h")) {
        std::cout << Usage << exchangeUsage().toStdString()
                  << operationsUsage().toStdString() << "\n"
                  << reportUsage().toStdString();
        return 0;
    }

    if (command == "init" || command == "demo") {
        std::optional<QCoreApplication> app;
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
        return createCommand(args.mid(1), command == "demo");
    }
    if (!takeOption(args, "--database", database, error))
        return fail(error);
    if (!database.isEmpty())
        Settings::setDatabasePath(database);
    if (!args.isEmpty())
        return fail(QString("unknown command or argument: %1 (see kadrix --help)").arg(args.first()));
    return runGui();
}

} // namespace kadrix
