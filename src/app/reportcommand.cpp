#include "reportcommand.h"

#include "app/arguments.h"
#include "app/reportlayouts.h"
#include "core/store/backup.h"
#include "core/store/database.h"
#include "core/error.h"
#include "core/outputfile.h"
#include "core/report/report.h"
#include "core/report/reportdocument.h"
#include "core/report/reporttable.h"
#include "core/report/reportxlsx.h"
#include "core/store/serveraddress.h"
#include "core/report/reportregistry.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>

#include <iostream>
#include <unistd.h>
#include <memory>

namespace kadrix {

namespace {

enum ExitCode { Ok = 0, RunFailed = 1, BadArguments = 2 };

int fail(ExitCode code, const QString &message)
{
    std::cerr << "kadrix: " << message.toStdString() << std::endl;
    return code;
}

QString parameterList(const ReportEntry &entry)
{
    QStringList names;
    for (const ReportParameter &p : entry.parameters)
        names << p.name;
    return names.isEmpty() ? QString("none") : names.join(", ");
}

// An application object for fonts and PDF output when the caller has none: offscreen, so no
// display is needed. One with widgets: the overview's charts are drawn by graphics items.
std::unique_ptr<QGuiApplication> ensureGuiApplication(QString &error)
{
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            error = "printing a report needs a GUI application object, not a core one";
        return nullptr;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kadrix";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// Both name one file (through links too, when it exists). QFileInfo's == takes two missing
// files for the same one.
bool sameFile(const QFileInfo &a, const QFileInfo &b)
{
    if (a.exists() && b.exists())
        return a.canonicalFilePath() == b.canonicalFilePath();
    return QDir::cleanPath(a.absoluteFilePath()) == QDir::cleanPath(b.absoluteFilePath());
}

// Opens the run's database, and puts back the one that was open before (in-process callers).
class DatabaseForRun
{
public:
    explicit DatabaseForRun(const QString &path)
    {
        if (Database::isOpen()) {
            if (sameFile(QFileInfo(Database::path()), QFileInfo(path)))
                return;
            m_previous = Database::path();
            Database::close();
        }
        // Read-only: a report writes nothing, and so runs on an archive copy in a read-only
        // folder too.
        Database::openReadOnly(path);
        m_opened = true;
    }
    ~DatabaseForRun()
    {
        if (!m_opened)
            return;
        Database::close();
        if (!m_previous.isEmpty()) {
            try {
                Database::open(m_previous);
            } catch (const Error &) {
            }
        }
    }
    DatabaseForRun(const DatabaseForRun &) = delete;
    DatabaseForRun &operator=(const DatabaseForRun &) = delete;

private:
    bool m_opened = false;
    QString m_previous;
};

} // namespace

CommandSpec reportSpec()
{
    return {"report",
            "NAME",
            {
                {"database", "PATH", "this run's database (default: the configured one)"},
                {"param", "NAME=VALUE", "a parameter of the layout, each given once", false, true},
                {"title", "TEXT", "replaces the layout's report title"},
                {"pdf", "FILE", "the PDF to write", true},
                {"csv", "FILE", "the CSV of the detail lines to write, with or instead of the PDF"},
                {"xlsx", "FILE", "the detail lines as an Excel workbook (typed cells), too"},
            },
            "Prints the layout NAME to a PDF file, without a window; --csv also\n"
            "(or instead) writes its detail lines as CSV (UTF-8, a header row;\n"
            "[export] csvSeparator= of the settings, else a comma), --xlsx as an\n"
            "Excel workbook, a sheet per part of a composite report. The lines are\n"
            "written as they are read, without laying out pages.\n"
            "FILE - is standard output. A document (a waybill, an invoice) whose\n"
            "key finds no row fails with exit code 1."};
}

QString reportLayoutsText()
{
    registerReportLayouts();
    QString text = "Layouts and their parameters:\n";
    for (const QString &name : ReportRegistry::names()) {
        const ReportEntry *e = ReportRegistry::find(name);
        text += QString("  %1  (%2)\n").arg(name, e->caption);
        for (const ReportParameter &p : e->parameters)
            text += QString("      --param %1=VALUE   %2\n").arg(p.name, p.description);
    }
    return text;
}

QString reportUsage()
{
    return commandUsage(reportSpec()) + "\n" + reportLayoutsText();
}

int reportCommand(const QStringList &args)
{
    registerReportLayouts();

    const Arguments a = Arguments::parse(args, reportSpec());
    if (a.help) {
        std::cout << reportUsage().toStdString();
        return Ok;
    }
    if (!a.error.isEmpty())
        return fail(BadArguments, a.error);
    if (a.words.size() > 1)
        return fail(BadArguments, QString("unexpected argument: %1").arg(a.words[1]));
    const QString name = a.words.value(0);
    const bool hasDatabase = a.has("--database"), hasTitle = a.has("--title");
    const QString database = a.value("--database"), title = a.value("--title");
    const QString pdf = a.value("--pdf"), csv = a.value("--csv"), xlsx = a.value("--xlsx");
    QList<QPair<QString, QString>> given;
    for (const QString &value : a.lists.value("--param")) {
        const int eq = int(value.indexOf('='));
        if (eq <= 0)
            return fail(BadArguments,
                        QString("malformed parameter '%1': write --param NAME=VALUE").arg(value));
        given.append({value.left(eq).trimmed(), value.mid(eq + 1)});
    }

    const QString known = ReportRegistry::names().join(", ");
    if (name.isEmpty())
        return fail(BadArguments, QString("report needs a layout name (one of: %1)").arg(known));
    const ReportEntry *entry = ReportRegistry::find(name);
    if (!entry)
        return fail(BadArguments,
                    QString("unknown layout '%1' (known layouts: %2)").arg(name, known));
    if (pdf.isEmpty() && csv.isEmpty() && xlsx.isEmpty())
        return fail(BadArguments, "report needs --pdf FILE (or --csv FILE, --xlsx FILE)");
    if (hasDatabase && database.isEmpty())
        return fail(BadArguments, "option --database needs a value");

    QVariantHash values;
    for (const auto &[param, text] : given) {
        const ReportParameter *declared = nullptr;
        for (const ReportParameter &p : entry->parameters)
            if (p.name.compare(param, Qt::CaseInsensitive) == 0)
                declared = &p;
        if (!declared)
            return fail(BadArguments,
                        QString("layout %1 has no parameter '%2' (its parameters: %3)")
                            .arg(entry->name, param, parameterList(*entry)));
        if (values.contains(declared->name))
            return fail(BadArguments, QString("parameter %1 given twice").arg(declared->name));
        try {
            values.insert(declared->name, ReportRegistry::parseParameter(*declared, text));
        } catch (const Error &e) {
            return fail(BadArguments, e.message());
        }
    }
    for (const ReportParameter &p : entry->parameters)
        if (!values.contains(p.name))
            return fail(BadArguments, QString("layout %1 needs --param %2=VALUE (%3)")
                                          .arg(entry->name, p.name, p.description));

    QString error;
    auto app = ensureGuiApplication(error);
    if (!error.isEmpty())
        return fail(RunFailed, error);

    const QString path = hasDatabase ? database : Settings::databasePath();
    // "-" is standard output, for a pipe. The files go by the rules every output of the
    // program keeps (OutputFile): never over a database or another program's file, never
    // through a link, a device or FIFO written into; an earlier PDF, CSV or XLSX is replaced.
    const std::pair<QString, OutputRules> outputs[] = {{pdf, ReportDocument::pdfRules()},
                                                       {csv, ReportDocument::csvRules()},
                                                       {xlsx, XlsxWriter::xlsxRules()}};
    int toStdoutCount = 0;
    for (const auto &[file, rules] : outputs)
        toStdoutCount += file == "-";
    if (toStdoutCount > 1)
        return fail(BadArguments, "only one of --pdf, --csv and --xlsx can be standard output");
    const bool toStdout = toStdoutCount > 0;
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const QString &one = outputs[i].first, &other = outputs[j].first;
            if (!one.isEmpty() && !other.isEmpty() && one != "-" && other != "-" &&
                sameFile(QFileInfo(one), QFileInfo(other)))
                return fail(BadArguments, QString("--%1 and --%2 name the same file")
                                              .arg(outputs[i].second.what.toLower(),
                                                   outputs[j].second.what.toLower()));
        }
    for (const auto &[file, rules] : outputs) {
        if (file.isEmpty() || file == "-")
            continue;
        if (sameFile(QFileInfo(file), QFileInfo(path)))
            return fail(
                BadArguments,
                QString("refusing to write the %1 over the database %2").arg(rules.what, path));
        try {
            OutputFile::check(file, rules);
        } catch (const Error &e) {
            return fail(BadArguments,
                        QString("refusing to write the %1: %2").arg(rules.what, e.message()));
        }
    }
    if (!ServerAddress::isUrl(path) && !QFileInfo::exists(path))
        return fail(RunFailed, QString("database not found: %1").arg(path));

    // Every file is made (a regular file's temporary beside it, a device or pipe opened)
    // before the work: a target that cannot be written is refused first, and a reader at the
    // other end of a FIFO would take a second opening for the end of the data.
    std::unique_ptr<OutputFile> pdfOut, csvOut;
    std::unique_ptr<XlsxWriter> xlsxOut;
    const auto make = [&](const QString &file, auto &&open) -> bool {
        if (file.isEmpty())
            return true;
        try {
            open();
            return true;
        } catch (const Error &e) {
            fail(RunFailed, QString("cannot write %1: %2").arg(file, e.message()));
            return false;
        }
    };
    if (!make(pdf, [&] { pdfOut = std::make_unique<OutputFile>(pdf, outputs[0].second); }) ||
        !make(csv, [&] { csvOut = std::make_unique<OutputFile>(csv, outputs[1].second); }) ||
        !make(xlsx, [&] { xlsxOut = std::make_unique<XlsxWriter>(xlsx, entry->caption); }))
        return RunFailed;
    // When standard output carries a file itself, the notes go to the error stream.
    std::ostream &notes = toStdout ? std::cerr : std::cout;
    const auto noRow = [&] {
        QStringList keys;
        for (const ReportParameter &p : entry->parameters)
            keys << QString("%1=%2").arg(p.name, values.value(p.name).toString());
        return fail(RunFailed,
                    QString("report %1: %2 finds no %3 in %4; nothing was written")
                        .arg(entry->name, keys.join(", "), entry->caption.toLower(), path));
    };
    try {
        // Never printed from a damaged file: it is checked first.
        if (!ServerAddress::isUrl(path))
            Backup::requireSound(path);
        DatabaseForRun db(path);
        const QString runTitle = hasTitle ? title : QString();
        if (pdfOut) {
            // A PDF into a file is written as its pages are laid out: a long report is never
            // held whole in memory. The file is put in place only when the run succeeded.
            bool streamed = !pdfOut->isDirect();
            QFile pdfFile;
            std::unique_ptr<ReportPdfWriter> pdfWriter;
            std::unique_ptr<ReportStream> stream;
            if (streamed) {
                pdfFile.setFileName(pdfOut->temporaryPath());
                if (!pdfFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    return fail(RunFailed,
                                QString("cannot write %1: %2").arg(pdf, pdfFile.errorString()));
                pdfWriter = std::make_unique<ReportPdfWriter>(&pdfFile, entry->caption);
                stream = std::make_unique<ReportStream>(
                    [&](const ReportPage &page, const QVector<ReportFont> &fonts) {
                        pdfWriter->add(page, fonts);
                    });
            }
            ReportDocument doc = entry->render(values, runTitle);
            stream.reset();
            if (streamed && doc.pageCount() > 0) {
                // A layout that draws pages of its own beside the engine's (charts) is laid
                // out whole, so that its pages keep their order; one that has only its own
                // (the overview) already is.
                const bool mixed = pdfWriter->pageCount() > 0;
                pdfWriter.reset();
                pdfFile.close();
                streamed = false;
                if (mixed)
                    doc = entry->render(values, runTitle);
            }
            if (entry->document && doc.rows == 0)
                return noRow();
            if (streamed) {
                pdfWriter->finish();
                const int pages = std::max(1, pdfWriter->pageCount());
                pdfWriter.reset();
                if (!pdfFile.flush() || ::fsync(pdfFile.handle()) != 0)
                    throw Error(QString("cannot write %1: %2").arg(pdf, pdfFile.errorString()));
                pdfFile.close();
                pdfOut->place();
                notes << "Wrote " << pdfOut->shownName().toStdString() << " (" << pages
                      << (pages == 1 ? " page)" : " pages)") << std::endl;
            } else {
                pdfOut->write(doc.pdf(entry->caption));
                notes << "Wrote " << pdfOut->shownName().toStdString() << " (" << doc.pageCount()
                      << (doc.pageCount() == 1 ? " page)" : " pages)") << std::endl;
            }
        }
        if (csvOut || xlsxOut) {
            // The lines go to the files as the rows are read: no page is laid out for them.
            std::unique_ptr<CsvWriter> csvWriter;
            QVector<ReportTableSink *> sinks;
            if (csvOut) {
                csvWriter = std::make_unique<CsvWriter>(&csvOut->device(),
                                                        CsvWriter::configuredSeparator());
                sinks << csvWriter.get();
            }
            if (xlsxOut)
                sinks << xlsxOut.get();
            TableSinks both(sinks);
            const int rows = ReportRegistry::writeRows(*entry, values, runTitle, both);
            if (entry->document && rows == 0)
                return noRow();
            if (csvWriter) {
                csvWriter->finish();
                csvOut->finish();
                notes << "Wrote " << csvOut->shownName().toStdString() << std::endl;
            }
            if (xlsxOut) {
                xlsxOut->finish();
                notes << "Wrote "
                      << (xlsx == "-" ? std::string("standard output") : xlsx.toStdString())
                      << std::endl;
            }
        }
    } catch (const Error &e) {
        return fail(RunFailed, QString("report %1: %2").arg(entry->name, e.message()));
    }
    return Ok;
}

} // namespace kadrix
