#include "operationscommand.h"

#include "app/arguments.h"
#include "app/migratefoldercommand.h"

#include "core/accessrestore.h"
#include "core/store/backup.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/store/databasefile.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/journal/journalhead.h"
#include "core/store/migration.h"
#include "core/outputfile.h"
#include "core/password.h"
#include "core/settings.h"
#include "core/store/serveraddress.h"
#include "core/shopcheck.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <iostream>
#include <string>

namespace kadrix {

namespace {

const CommandOption DatabaseOption{"database", "PATH",
                                   "this run's database (default: the configured one)"};

} // namespace

CommandSpec backupSpec()
{
    return {"backup",
            {},
            {DatabaseOption, {"to", "FILE", "the copy to make; never an existing file", true}},
            "Copies the database into FILE while the program keeps working, and checks the\n"
            "copy; never over an existing file."};
}

CommandSpec checkSpec()
{
    return {"check",
            {},
            {DatabaseOption},
            "Checks the file and the shop's own rules; prints each finding on a line and\n"
            "exits with 1 when there is any."};
}

CommandSpec restoreAccessSpec()
{
    return {"restore-access",
            {},
            {DatabaseOption,
             {"user", "NAME", "the user locked out", true},
             {"admin", "NAME", "the administrator who restores the access", true}},
            "Lets a locked-out user sign in again, on the word of an administrator: the\n"
            "administrator's password is read as one line from standard input. Refusals\n"
            "are journaled; after five in a row each attempt waits longer."};
}

CommandSpec migrateSpec()
{
    return {"migrate",
            {},
            {{"from", "FILE|DIR",
              "the shop's SQLite file, or the old program's folder of tables; left as it is", true},
             {"to", "URL|FILE",
              "an EMPTY server database: postgresql://HOST[:PORT]/NAME?user=USER\n"
              "(from a folder also a new file)",
              true},
             {"admin", "NAME", "from a folder: the administrator of the old users.DB"},
             {"table-password-file", "FILE",
              "from a folder: the table password of the protected tables (first line;\n"
              "default: the setting)"},
             {"report", "FILE", "from a folder: every finding as CSV"}},
            "Copies the shop in FILE (left as it is) onto an EMPTY server database in one\n"
            "transaction, then compares every table's row count and sums with the file;\n"
            "prints a line per table and stores the copy only when all agree.\n" +
                migrateFolderUsage()};
}

int backupCommand(QStringList args)
{
    const Arguments a = Arguments::parse(args, backupSpec());
    if (a.help) {
        std::cout << commandUsage(backupSpec()).toStdString();
        return 0;
    }
    if (!a.error.isEmpty())
        return fail(a.error);
    if (!a.words.isEmpty())
        return fail(QString("unknown argument for backup: %1").arg(a.words.first()));
    const QString database = a.value("--database", Settings::databasePath());
    const QString to = a.value("--to");
    if (to.isEmpty())
        return fail("backup needs --to FILE");
    if (ServerAddress::isUrl(database))
        return fail(QString("%1 is a server database: back it up with the server's own tool, "
                            "pg_dump (for example pg_dump -Fc -f FILE NAME), which copies it "
                            "while workstations keep working")
                        .arg(database),
                    1);
    // Never over an existing file, a link, a device or a name SQLite takes for its own.
    try {
        OutputFile::check(to, Backup::targetRules());
    } catch (const Error &e) {
        return fail("refusing to write the backup: " + e.message());
    }
    try {
        Backup::copy(database, to);
    } catch (const Error &e) {
        return fail(e.message(), 1);
    }
    // Told to the shop's own journal once the copy is sound (the copy itself predates it).
    // The copy stands even when the journal cannot be written (a read-only shop file).
    try {
        Database::open(database);
        Journal::record(Journal::Backup, {}, 0, "Резервная копия: " + to);
        Database::close();
    } catch (const Error &e) {
        Database::close();
        std::cerr << "kadrix: the backup is not in the journal: " << e.message().toStdString()
                  << std::endl;
    }
    std::cout << "Backed up " << database.toStdString() << " to " << to.toStdString()
              << " (integrity check: ok)" << std::endl;
    return 0;
}

int checkCommand(QStringList args)
{
    const Arguments a = Arguments::parse(args, checkSpec());
    if (a.help) {
        std::cout << commandUsage(checkSpec()).toStdString();
        return 0;
    }
    if (!a.error.isEmpty())
        return fail(a.error);
    if (!a.words.isEmpty())
        return fail(QString("unknown argument for check: %1").arg(a.words.first()));
    const QString database = a.value("--database", Settings::databasePath());
    QStringList findings;
    try {
        // A server keeps its own pages sound; what is checked there is the shop's own rules
        // and the journal's chain. A file is first told to be one of the shop's databases,
        // read as it stands: another program's file, a newer version's or a folder is refused
        // with nothing made beside it.
        const bool server = ServerAddress::isUrl(database);
        if (!server)
            DatabaseFile::recognise(database);
        const QStringList integrity = server ? QStringList{"ok"} : Backup::integrityCheck(database);
        if (integrity != QStringList{"ok"}) {
            for (const QString &f : integrity)
                findings << "Файл: " + f;
        } else {
            Database::open(database);
            findings << CheckShopRules();
            // The heads kept beside the daily copies, which a journal rewritten or removed in
            // the file no longer reaches.
            if (!ServerAddress::isUrl(database))
                findings << JournalHead::compare(Settings::backupFolder(database), database);
            Database::close();
        }
    } catch (const Error &e) {
        Database::close();
        return fail(e.message(), 1);
    }
    for (const QString &f : findings)
        std::cout << f.toStdString() << "\n";
    if (findings.isEmpty())
        std::cout << "All checks passed." << std::endl;
    std::cout.flush();
    return findings.isEmpty() ? 0 : 1;
}

int restoreAccessCommand(QStringList args)
{
    const Arguments a = Arguments::parse(args, restoreAccessSpec());
    if (a.help) {
        std::cout << commandUsage(restoreAccessSpec()).toStdString();
        return 0;
    }
    if (!a.error.isEmpty())
        return fail(a.error);
    if (!a.words.isEmpty())
        return fail(QString("unknown argument for restore-access: %1").arg(a.words.first()));
    const QString database = a.value("--database", Settings::databasePath());
    const QString user = a.value("--user"), admin = a.value("--admin");
    if (user.trimmed().isEmpty())
        return fail("restore-access needs --user NAME");
    if (admin.trimmed().isEmpty())
        return fail("restore-access needs --admin NAME (an administrator restores access; the "
                    "administrator's password on standard input)");
    const QString password = readPasswordLine();
    AccessRestore::Outcome outcome;
    try {
        Database::open(database);
        outcome = AccessRestore::restore(admin, password, user);
        Database::close();
    } catch (const Error &e) {
        Database::close();
        return fail(e.message(), 1);
    }
    if (!outcome.restored)
        return fail(outcome.message, 1);
    std::cout << "Access restored for " << user.toStdString() << " by " << admin.toStdString()
              << std::endl;
    return 0;
}

int migrateCommand(QStringList args)
{
    const Arguments a = Arguments::parse(args, migrateSpec());
    if (a.help) {
        std::cout << commandUsage(migrateSpec()).toStdString();
        return 0;
    }
    if (!a.error.isEmpty())
        return fail(a.error);
    if (!a.words.isEmpty())
        return fail(QString("unknown argument for migrate: %1").arg(a.words.first()));
    const QString from = a.value("--from"), to = a.value("--to");
    // From the old program's folder of tables rather than this program's file.
    if (QFileInfo(from).isDir())
        return migrateFolderCommand(a);
    for (const char *option : {"--admin", "--table-password-file", "--report"})
        if (a.has(option))
            return fail(QString("%1 is for a move from the old program's folder, not from a file")
                            .arg(option));
    if (from.isEmpty() || to.isEmpty())
        return fail("migrate needs --from FILE and --to postgresql://HOST[:PORT]/NAME?user=USER");
    if (ServerAddress::isUrl(from))
        return fail(QString("--from names the shop's SQLite file, not a server: %1").arg(from));
    Migration::Result result;
    try {
        result = Migration::copyToServer(from, to);
    } catch (const Error &e) {
        return fail(e.message(), 1);
    }
    for (const QString &line : result.lines)
        std::cout << line.toStdString() << "\n";
    if (!result.agreed) {
        std::cout.flush();
        return fail(QString("the copy on %1 disagrees with the file; it is rolled back and the "
                            "server database is as empty as it was")
                        .arg(to),
                    1);
    }
    std::cout << "Migrated " << from.toStdString() << " to " << to.toStdString()
              << ": every check agrees." << std::endl;
    return 0;
}

} // namespace kadrix
