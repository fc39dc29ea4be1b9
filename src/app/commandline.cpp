#include "commandline.h"

#include "app/arguments.h"
#include "app/exchangecommand.h"
#include "app/operationscommand.h"
#include "app/reportcommand.h"
#include "app/reportlayouts.h"
#include "core/store/database.h"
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

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace kadrix {

namespace {

CommandSpec guiSpec()
{
    return {{},
            {},
            {{"database", "PATH",
              "this run's database, overriding the setting: a file, or a server's\n"
              "postgresql://HOST[:PORT]/NAME?user=USER (password from ~/.pgpass)"},
             {"version", {}, "prints the program's version"}},
            "Starts the program (creates the database on first start)."};
}

CommandSpec initSpec()
{
    return {"init",
            {},
            {{"database", "PATH", "the new database; never an existing file", true},
             {"admin", "NAME", "the first administrator (at most 20 characters)", true}},
            "Creates a new database at PATH with its starting rows and the first administrator\n"
            "NAME; the password is read as one line from standard input (at least 8\n"
            "characters, not the administrator's name). An existing file is never\n"
            "overwritten; the database appears at PATH only once it is complete."};
}

CommandSpec demoSpec()
{
    return {"demo",
            {},
            {{"database", "PATH", "the new database; never an existing file", true},
             {"admin", "NAME", "the administrator (at most 20 characters)", true},
             {"clients", "N", "clients (default 300)"},
             {"orders", "N", "photo orders (default 3000)"},
             {"sales", "N", "sales (default 3000)"},
             {"movements", "N", "waybill lines (default 2000)"}},
            "As init, then fills the database with a year of a believable shop: N clients,\n"
            "photo orders, sales and waybill lines (at most 10000000 each). The same sizes\n"
            "give the same shop. The database appears at PATH only once it is complete; an\n"
            "interrupted run leaves nothing there."};
}

// Every command, in the order the help lists them.
QList<CommandSpec> commands()
{
    return {guiSpec(),    initSpec(),   demoSpec(),  reportSpec(),        importSpec(),
            exportSpec(), backupSpec(), checkSpec(), restoreAccessSpec(), migrateSpec()};
}

// The program's help: every command with what it does, then the global options once, then
// the report layouts.
QString programUsage()
{
    QString out = "Usage:\n";
    for (const CommandSpec &spec : commands()) {
        out += "  " + commandSynopsis(spec) + "\n";
        for (const QString &l : spec.description.split('\n'))
            out += "      " + l + "\n";
    }
    out += "\nGlobal options:\n" + optionLines(globalOptions());
    out += "\nNo command overwrites an existing database; each command tells its own usage\n"
           "with kadrix COMMAND --help.\n\n";
    return out + reportLayoutsText();
}

// The command a run names: its first word that is neither an option nor an option's value
// (global options may stand before it). Empty for the window; index is where it stands.
QString commandWord(const QStringList &args, int &index)
{
    QStringList valued;
    for (const CommandSpec &spec : commands())
        for (const CommandOption &o : spec.options)
            if (!o.valueName.isEmpty())
                valued << "--" + o.name << "-" + o.name;
    valued << "--settings"
           << "-settings";
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--")
            break;
        if (args[i].startsWith('-')) {
            if (valued.contains(args[i]))
                ++i;
            continue;
        }
        index = i;
        return args[i];
    }
    index = -1;
    return {};
}

// The largest size of each part of a demo shop, far beyond any real shop: a million of each
// takes about 300 MB of memory, a minute and a 650 MB file, so this bound keeps a mistyped
// size from eating the machine's memory and disk.
constexpr int MaxDemoSize = 10'000'000;

// users.UserName holds 20 characters: a longer name would be stored cut and never sign in.
constexpr int AdminNameLength = 20;

// init and demo: a new database with its first administrator; demo then fills it.
int createCommand(const QStringList &args, bool demo)
{
    const char *command = demo ? "demo" : "init";
    const Arguments parsed = Arguments::parse(args, demo ? demoSpec() : initSpec());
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

    int at = -1;
    const QString command = commandWord(args, at);
    const QList<CommandSpec> all = commands();
    const auto spec = std::find_if(all.begin(), all.end(),
                                   [&](const CommandSpec &c) { return c.name == command; });
    if (spec == all.end())
        return fail(QString("unknown command or argument: %1 (see kadrix --help)").arg(command));
    QStringList own = args;
    if (at >= 0)
        own.removeAt(at);
    const Arguments parsed = Arguments::parse(own, *spec);
    if (parsed.help) {
        std::cout << (command.isEmpty()     ? programUsage()
                      : command == "report" ? reportUsage()
                                            : commandUsage(*spec))
                         .toStdString();
        return 0;
    }
    if (!parsed.error.isEmpty())
        return fail(command.isEmpty()
                        ? QString("%1 (see kadrix --help)").arg(parsed.error)
                        : QString("%1 (see kadrix %2 --help)").arg(parsed.error, command));
    const QString settingsFile = parsed.value("--settings");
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
    // Each command parses its own words again, as it does when called on its own.
    if (command == "report")
        return reportCommand(own);
    std::optional<QCoreApplication> app;
    if (!command.isEmpty() && !QCoreApplication::instance())
        app.emplace(argc, argv);
    if (command == "backup")
        return backupCommand(own);
    if (command == "migrate")
        return migrateCommand(own);
    if (command == "check")
        return checkCommand(own);
    if (command == "restore-access")
        return restoreAccessCommand(own);
    if (command == "import")
        return importCommand(own);
    if (command == "export")
        return exportCommand(own);
    if (command == "init" || command == "demo")
        return createCommand(own, command == "demo");
    if (!parsed.words.isEmpty())
        return fail(QString("unknown command or argument: %1 (see kadrix --help)")
                        .arg(parsed.words.first()));
    if (parsed.flag("--version")) {
        std::cout << "kadrix " << KADRIX_VERSION << std::endl;
        return 0;
    }
    if (!parsed.value("--database").isEmpty())
        Settings::setDatabasePath(parsed.value("--database"));
    return runGui();
}

} // namespace kadrix
