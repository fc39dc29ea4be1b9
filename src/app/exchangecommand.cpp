#include "exchangecommand.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/error.h"
#include "core/settings.h"
#include "exchange/exchange.h"

#include <QFileInfo>

#include <iostream>

namespace kadrix {

namespace {

int fail(const QString &message, int code = 2)
{
    std::cerr << "kadrix: " << message.toStdString() << std::endl;
    return code;
}

// Pulls "--name VALUE" out of args; a missing value is an error. A value is taken as it
// stands, even when it starts with a dash.
bool take(QStringList &args, const QString &name, QString &value, QString &error)
{
    const int i = args.indexOf(name);
    if (i < 0)
        return true;
    if (i + 1 >= args.size()) {
        error = QString("option %1 needs a value").arg(name);
        return false;
    }
    value = args[i + 1];
    args.remove(i, 2);
    return true;
}

bool takeFlag(QStringList &args, const QString &name)
{
    return args.removeAll(name) > 0;
}

QDate parseDate(const QString &text)
{
    QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid())
        d = Settings::locale().toDate(text, QLocale::ShortFormat);
    return d;
}

// --help or -h anywhere among the words, except as an option's value ("--file -h").
bool wantsHelp(const QStringList &args)
{
    static const QStringList valued = {"--database", "--file", "--from", "--to", "--folder"};
    for (int i = 0; i < args.size(); ++i) {
        if (valued.contains(args[i]))
            ++i;
        else if (args[i] == "--help" || args[i] == "-h")
            return true;
    }
    return false;
}

// The run's database: --database, else the configured one.
QString databaseOf(QStringList &args, QString &error)
{
    QString database;
    if (!take(args, "--database", database, error))
        return {};
    return database.isEmpty() ? Settings::databasePath() : database;
}

} // namespace

QString exchangeUsage()
{
    return "  kadrix import [--database PATH] --file DBF\n"
           "      Processes a delivery of the accounting system (a dBase file with the columns\n"
           "      kod, name, edizm, kol, cena) into the staging lines of the inflow screen, and\n"
           "      prints how many lines; the receipt is confirmed on that screen.\n"
           "  kadrix export [--database PATH] --from DATE --to DATE [--folder DIR]\n"
           "                [--create-templates]\n"
           "      Writes the period's operations into tovar1c.DBF and foto1c.dbf of DIR (default:\n"
           "      the exchange folder of the settings); --create-templates first writes empty\n"
           "      templates for files that are missing. Dates as YYYY-MM-DD or DD.MM.YYYY.\n";
}

int importCommand(QStringList args)
{
    if (wantsHelp(args)) {
        std::cout << "Usage:\n" << exchangeUsage().section("  kadrix export", 0, 0).toStdString();
        return 0;
    }
    QString error, file;
    const QString database = databaseOf(args, error);
    if (!error.isEmpty() || !take(args, "--file", file, error))
        return fail(error);
    if (!args.isEmpty())
        return fail(QString("unknown argument for import: %1").arg(args.first()));
    if (file.isEmpty())
        return fail("import needs --file DBF");
    if (!QFileInfo::exists(database))
        return fail(QString("no database at %1").arg(database), 1);
    try {
        Database::open(database);
        const int lines =
            ImportDelivery(file, {Clock::today(), Clock::time(), 0, 0});
        Database::close();
        std::cout << "Imported " << lines << " lines into the staging table; confirm them on "
                     "the inflow screen."
                  << std::endl;
        return 0;
    } catch (const Error &e) {
        Database::close();
        return fail(e.message(), 1);
    }
}

int exportCommand(QStringList args)
{
    if (wantsHelp(args)) {
        std::cout << "Usage:\n"
                  << ("  kadrix export" + exchangeUsage().section("  kadrix export", 1))
                         .toStdString();
        return 0;
    }
    QString error, from, to, folder;
    const QString database = databaseOf(args, error);
    if (!error.isEmpty() || !take(args, "--from", from, error) ||
        !take(args, "--to", to, error) || !take(args, "--folder", folder, error))
        return fail(error);
    const bool templates = takeFlag(args, "--create-templates");
    if (!args.isEmpty())
        return fail(QString("unknown argument for export: %1").arg(args.first()));
    const QDate d1 = parseDate(from), d2 = parseDate(to);
    if (!d1.isValid() || !d2.isValid())
        return fail("export needs --from DATE and --to DATE (YYYY-MM-DD)");
    if (folder.isEmpty())
        folder = Settings::fotodbase();
    if (folder.isEmpty())
        return fail("no exchange folder: give --folder DIR or set [exchange] fotodbase");
    if (!QFileInfo::exists(database))
        return fail(QString("no database at %1").arg(database), 1);
    try {
        if (templates)
            CreateExportTemplates(folder);
        Database::open(database);
        const ExportResult r = ExportOperations(folder, d1, d2);
        Database::close();
        std::cout << "Exported " << r.movements << " movements and " << r.sales
                  << " sales to tovar1c.DBF, " << r.orders << " photo orders to foto1c.dbf"
                  << std::endl;
        return 0;
    } catch (const Error &e) {
        Database::close();
        return fail(e.message(), 1);
    }
}

} // namespace kadrix
