#include "migratefoldercommand.h"

#include "app/arguments.h"

#include "core/error.h"
#include "core/store/paradoxmigration.h"
#include "core/settings.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <iostream>
#include <optional>

namespace kadrix {

namespace {

// Findings shown on standard error; the report holds them all.
constexpr int ShownFindings = 20;

QString csvField(QString text)
{
    if (text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r'))
        return '"' + text.replace('"', "\"\"") + '"';
    return text;
}

} // namespace

QString migrateFolderUsage()
{
    return "From DIR, the old program's folder of Paradox tables (left as it is), it moves\n"
           "the shop into a new file or an EMPTY server database in one transaction; --admin\n"
           "NAME is an administrator of the old users.DB, whose new password is read as one\n"
           "line from standard input (the other users get theirs from the administrator).\n"
           "A line per table; stored only when every count and sum agrees.";
}

int migrateFolderCommand(const Arguments &a)
{
    ParadoxMigration::Options o;
    o.folder = a.value("--from");
    o.target = a.value("--to");
    o.adminName = a.value("--admin").trimmed();
    if (o.target.isEmpty())
        return fail("migrate needs --to FILE or --to postgresql://HOST[:PORT]/NAME?user=USER");
    if (o.adminName.isEmpty())
        return fail("migrate from a folder needs --admin NAME (an administrator of users.DB)");
    o.tablePassword = Settings::tablePassword();
    if (a.values.contains("--table-password-file")) {
        QFile file(a.value("--table-password-file"));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QString("cannot read the table password file %1").arg(file.fileName()));
        o.tablePassword = QString::fromUtf8(file.readLine()).remove('\r').remove('\n');
    }
    const QString reportPath = a.value("--report");
    std::optional<QSaveFile> report;
    std::optional<QTextStream> csv;
    if (!reportPath.isEmpty()) {
        report.emplace(reportPath);
        if (!report->open(QIODevice::WriteOnly))
            return fail(QString("cannot write the report %1").arg(reportPath));
        csv.emplace(&*report);
        csv->setEncoding(QStringConverter::Utf8);
        csv->setGenerateByteOrderMark(true);
        *csv << "Таблица,Запись,Поле,Значение,Замечание\n";
    }
    o.adminPassword = readPasswordLine();
    if (o.adminPassword.isEmpty())
        return fail("no password on standard input");

    int shown = 0;
    o.line = [](const QString &line) { std::cout << line.toStdString() << std::endl; };
    o.finding = [&](const ParadoxMigration::Finding &f) {
        if (csv)
            *csv << csvField(f.table) << ',' << (f.record > 0 ? QString::number(f.record) : "")
                 << ',' << csvField(f.field) << ',' << csvField(f.value) << ','
                 << csvField(f.problem) << '\n';
        if (shown++ < ShownFindings)
            std::cerr << "kadrix: " << ParadoxMigration::describe(f).toStdString() << std::endl;
    };
    ParadoxMigration::Result result;
    try {
        result = ParadoxMigration::run(o);
    } catch (const Error &e) {
        return fail(e.message(), 1);
    }
    if (csv) {
        csv->flush();
        if (!report->commit())
            std::cerr << "kadrix: the report " << reportPath.toStdString()
                      << " could not be written" << std::endl;
    }
    if (!result.agreed) {
        if (result.findings > ShownFindings)
            std::cerr << "kadrix: ... " << result.findings - ShownFindings << " more findings"
                      << (csv ? " in the report" : "") << std::endl;
        return fail(result.findings > 0
                        ? QString("%1 finding(s) to put right in the old program first; nothing "
                                  "was made at %2")
                              .arg(result.findings)
                              .arg(o.target)
                        : QString("the moved shop disagrees with the folder; it is rolled back "
                                  "and nothing was made at %1")
                              .arg(o.target),
                    1);
    }
    std::cout << "Migrated " << o.folder.toStdString() << " to " << o.target.toStdString()
              << ": every check agrees." << std::endl;
    return 0;
}

} // namespace kadrix
