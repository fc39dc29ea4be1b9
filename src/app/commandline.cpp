#include "commandline.h"

#include "core/database.h"
#include "core/error.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace kadrix {

namespace {

const char *const Usage =
    "Usage:\n"
    "  kadrix [--settings FILE] [--database PATH]\n"
    "      Starts the program (creates the database on first start).\n"
    "  kadrix init --database PATH --admin NAME\n"
    "      Creates a new database with its starting rows and the first administrator NAME;\n"
    "      the password is read as one line from standard input.\n"
    "\n"
    "Global options:\n"
    "  --settings FILE   the installation's settings file (INI)\n"
    "  --database PATH   this run's database, overriding the setting\n"
    "  --help            this text\n"
    "\n"
    "No command overwrites an existing database.\n";

int fail(const QString &message)
{
    std::cerr << "kadrix: " << message.toStdString() << std::endl;
    return 2;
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

int initCommand(QStringList args)
{
    QString database = Settings::databasePath(), admin, error;
    bool hasDatabase = args.contains("--database");
    if (!takeOption(args, "--database", database, error) ||
        !takeOption(args, "--admin", admin, error))
        return fail(error);
    if (!hasDatabase && database.isEmpty())
        return fail("init needs --database PATH");
    if (admin.trimmed().isEmpty())
        return fail("init needs --admin NAME");
    if (!args.isEmpty())
        return fail(QString("unknown argument: %1").arg(args.first()));
    if (QFileInfo::exists(database))
        return fail(QString("refusing to overwrite an existing database: %1").arg(database));
    const QString password = readPasswordLine();
    if (password.isEmpty())
        return fail("no password on standard input");
    try {
        Database::create(database, admin, password);
        Database::close();
    } catch (const Error &e) {
        return fail(e.message());
    }
    std::cout << "Created " << database.toStdString() << std::endl;
    return 0;
}

} // namespace

int runCommandLine(int argc, char **argv)
{
    QCoreApplication::setOrganizationName("Kadrix");
    QCoreApplication::setApplicationName("kadrix");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    if (args.contains("--help") || args.contains("-h")) {
        std::cout << Usage;
        return 0;
    }
    QString settingsFile, database, error;
    if (!takeOption(args, "--settings", settingsFile, error))
        return fail(error);
    if (!settingsFile.isEmpty())
        Settings::useFile(settingsFile);
    const QString command = args.isEmpty() ? QString() : args.first();

    if (command == "init") {
        QCoreApplication app(argc, argv);
        return initCommand(args.mid(1));
    }
    if (!takeOption(args, "--database", database, error))
        return fail(error);
    if (!database.isEmpty())
        Settings::setDatabasePath(database);
    if (!args.isEmpty())
        return fail(QString("unknown command or argument: %1 (see kadrix --help)").arg(args.first()));
    return fail("the program's window is not built yet");
}

} // namespace kadrix
