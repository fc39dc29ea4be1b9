#include "exchangecommand.h"

#include "app/arguments.h"

#include "core/clock.h"
#include "core/store/backup.h"
#include "core/store/database.h"
#include "core/error.h"
#include "core/store/serveraddress.h"
#include "core/settings.h"
#include "exchange/exchange.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <iostream>

namespace kadrix {

namespace {

QDate parseDate(const QString &text)
{
    QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid())
        d = Settings::locale().toDate(text, QLocale::ShortFormat);
    return d;
}

} // namespace

CommandSpec importSpec()
{
    return {
        "import",
        {},
        {
            {"database", "PATH", "this run's database (default: the configured one)"},
            {"file", "DBF", "the delivery of the accounting system", true},
            {"user", "NAME", "the operator who confirms the lines (default: the administrator)"},
        },
        "Processes a delivery of the accounting system (a dBase file with the columns\n"
        "kod, name, edizm, kol, cena) into staging lines for the operator NAME, and prints\n"
        "how many lines and each name or unit it shortened; the operator confirms the\n"
        "receipt on the inflow screen."};
}

CommandSpec exportSpec()
{
    return {"export",
            {},
            {
                {"database", "PATH", "this run's database (default: the configured one)"},
                {"from", "DATE", "the period's first day", true},
                {"to", "DATE", "the period's last day", true},
                {"folder", "DIR", "where the files are (default: the exchange folder)"},
                {"create-templates", {}, "first writes empty templates for missing files"},
            },
            "Writes the period's operations into tovar1c.DBF and foto1c.dbf of DIR (default:\n"
            "the exchange folder of the settings); --create-templates first writes empty\n"
            "templates for files that are missing. Dates as YYYY-MM-DD or DD.MM.YYYY."};
}

int importCommand(QStringList args)
{
    const Arguments a = Arguments::parse(args, importSpec());
    if (a.help) {
        std::cout << commandUsage(importSpec()).toStdString();
        return 0;
    }
    if (!a.error.isEmpty())
        return fail(a.error);
    if (!a.words.isEmpty())
        return fail(QString("unknown argument for import: %1").arg(a.words.first()));
    const QString database = a.value("--database", Settings::databasePath());
    const QString file = a.value("--file");
    if (file.isEmpty())
        return fail("import needs --file DBF");
    if (!ServerAddress::isUrl(database) && !QFileInfo::exists(database))
        return fail(QString("no database at %1").arg(database), 1);
    try {
        // Never written into a damaged file: it is checked, read only, first.
        if (!ServerAddress::isUrl(database))
            Backup::requireSound(database);
        Database::open(database);
        // The lines wait for the operator who confirms them: theirs, under their branch.
        const QString user = a.value("--user");
        QSqlQuery op = user.isEmpty()
                           ? Database::exec("SELECT UserId, Kodfil, UserName FROM users WHERE "
                                            "UserType = 'A' ORDER BY UserId")
                           : Database::exec("SELECT UserId, Kodfil, UserName FROM users WHERE "
                                            "UserName = ?",
                                            {user});
        if (!op.next())
            throw Error(user.isEmpty() ? QString("В базе нет администратора.")
                                       : QString("Пользователь %1 не найден.").arg(user));
        const int userId = op.value(0).toInt();
        const int kfil = op.value(1).toInt();
        const QString name = op.value(2).toString();
        op.finish();
        const ImportResult r =
            ImportDelivery(file, {Clock::today(), Clock::time(), userId, kfil, StagedFor(userId)});
        Database::close();
        for (const QString &note : r.notes)
            std::cout << note.toStdString() << std::endl;
        std::cout << "Imported " << r.lines << " lines for " << name.toStdString()
                  << "; they confirm them on the inflow screen." << std::endl;
        return 0;
    } catch (const Error &e) {
        Database::close();
        return fail(e.message(), 1);
    }
}

int exportCommand(QStringList args)
{
    const Arguments a = Arguments::parse(args, exportSpec());
    if (a.help) {
        std::cout << commandUsage(exportSpec()).toStdString();
        return 0;
    }
    if (!a.error.isEmpty())
        return fail(a.error);
    const bool templates = a.flag("--create-templates");
    if (!a.words.isEmpty())
        return fail(QString("unknown argument for export: %1").arg(a.words.first()));
    const QString database = a.value("--database", Settings::databasePath());
    const QString from = a.value("--from"), to = a.value("--to");
    QString folder = a.value("--folder");
    const QDate d1 = parseDate(from), d2 = parseDate(to);
    if (!d1.isValid() || !d2.isValid())
        return fail("export needs --from DATE and --to DATE (YYYY-MM-DD)");
    if (folder.isEmpty())
        folder = Settings::fotodbase();
    if (folder.isEmpty())
        return fail("no exchange folder: give --folder DIR or set [exchange] fotodbase");
    if (!ServerAddress::isUrl(database) && !QFileInfo::exists(database))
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
