#include "reportcommand.h"

#include "app/arguments.h"
#include "app/reportlayouts.h"
#include "core/database.h"
#include "core/error.h"
#include "core/serveraddress.h"
#include "core/reportregistry.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <sys/stat.h>

#include <cstdio>

#include <iostream>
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
// display is needed.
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
    return std::make_unique<QGuiApplication>(argc, argv);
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
            },
            "Prints the layout NAME to a PDF file, without a window; --csv also\n"
            "(or instead) writes its detail lines as CSV (UTF-8, a header row).\n"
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
    const QString pdf = a.value("--pdf"), csv = a.value("--csv");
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
    if (pdf.isEmpty() && csv.isEmpty())
        return fail(BadArguments, "report needs --pdf FILE (or --csv FILE)");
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
    // "-" is standard output, for a pipe. An existing file that is not a regular file (a
    // device, a FIFO) is written into as it stands, never replaced: renaming a new file over
    // it would destroy it. A regular file gets its content whole or not at all.
    if (pdf == "-" && csv == "-")
        return fail(BadArguments, "--pdf and --csv cannot both be standard output");
    const bool toStdout = pdf == "-" || csv == "-";
    const auto isDirect = [](const QString &file) {
        const QFileInfo info(file);
        return file == "-" || (info.exists() && !info.isFile());
    };
    // Never write over the database or over a file that is not a PDF (a mistyped name): a
    // scheduled job must not be able to destroy data.
    const QFileInfo target(pdf);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        if (!pdf.isEmpty() && pdf != "-" && sameFile(target, QFileInfo(path + suffix)))
            return fail(BadArguments,
                        QString("refusing to write the PDF over the database %1").arg(path));
        if (!csv.isEmpty() && csv != "-" && sameFile(QFileInfo(csv), QFileInfo(path + suffix)))
            return fail(BadArguments,
                        QString("refusing to write the CSV over the database %1").arg(path));
    }
    if (!pdf.isEmpty() && !csv.isEmpty() && !toStdout && sameFile(target, QFileInfo(csv)))
        return fail(BadArguments, "--pdf and --csv name the same file");
    for (const auto &[file, kind] : {std::pair{pdf, "PDF"}, std::pair{csv, "CSV"}}) {
        if (file.isEmpty() || file == "-")
            continue;
        if (QFileInfo(file).isDir())
            return fail(BadArguments,
                        QString("refusing to write the %1: %2 is a folder").arg(kind, file));
        struct stat info
        {
        };
        if (isDirect(file) && ::stat(QFile::encodeName(file).constData(), &info) == 0 &&
            S_ISSOCK(info.st_mode))
            return fail(BadArguments,
                        QString("refusing to write the %1 to %2: it is a socket").arg(kind, file));
    }
    if (!pdf.isEmpty() && !isDirect(pdf) && target.exists() && target.size() > 0) {
        QFile existing(pdf);
        if (existing.open(QIODevice::ReadOnly) && existing.read(5) != "%PDF-")
            return fail(BadArguments,
                        QString("refusing to overwrite %1: it is not a PDF file").arg(pdf));
    }

    // Refuse a file that cannot be written before doing the work.
    for (const QString &file : {pdf, csv}) {
        if (file.isEmpty() || isDirect(file))
            continue;
        QSaveFile probe(file);
        if (!probe.open(QIODevice::WriteOnly))
            return fail(RunFailed, QString("cannot write %1: %2").arg(file, probe.errorString()));
        probe.cancelWriting();
    }

    if (!ServerAddress::isUrl(path) && !QFileInfo::exists(path))
        return fail(RunFailed, QString("database not found: %1").arg(path));

    // A device or pipe is opened once, before the work: a reader at the other end of a FIFO
    // would take a second opening for the end of the data.
    const auto shown = [](const QString &file) {
        return file == "-" ? QString("standard output") : file;
    };
    QFile pdfOut, csvOut;
    for (const auto &[file, out] : {std::pair{pdf, &pdfOut}, std::pair{csv, &csvOut}}) {
        if (file.isEmpty() || !isDirect(file))
            continue;
        const bool opened = file == "-" ? out->open(stdout, QIODevice::WriteOnly)
                                        : (out->setFileName(file), out->open(QIODevice::WriteOnly));
        if (!opened)
            return fail(RunFailed,
                        QString("cannot write %1: %2").arg(shown(file), out->errorString()));
    }
    const auto writeDirect = [&](QFile &out, const QString &file, const QByteArray &bytes) {
        if (out.write(bytes) != bytes.size() || !out.flush())
            throw Error(QString("cannot write %1: %2").arg(shown(file), out.errorString()));
    };
    // When standard output carries the PDF or the CSV itself, the notes go to the error stream.
    std::ostream &notes = toStdout ? std::cerr : std::cout;
    try {
        DatabaseForRun db(path);
        const ReportDocument doc = entry->render(values, hasTitle ? title : QString());
        if (entry->document && doc.rows == 0) {
            QStringList keys;
            for (const ReportParameter &p : entry->parameters)
                keys << QString("%1=%2").arg(p.name, values.value(p.name).toString());
            return fail(RunFailed,
                        QString("report %1: %2 finds no %3 in %4; nothing was written")
                            .arg(entry->name, keys.join(", "), entry->caption.toLower(), path));
        }
        if (!pdf.isEmpty()) {
            if (pdfOut.isOpen())
                writeDirect(pdfOut, pdf, doc.pdf(entry->caption));
            else
                doc.writePdf(pdf, entry->caption);
            notes << "Wrote " << shown(pdf).toStdString() << " (" << doc.pageCount()
                  << (doc.pageCount() == 1 ? " page)" : " pages)") << std::endl;
        }
        if (!csv.isEmpty()) {
            if (csvOut.isOpen())
                writeDirect(csvOut, csv, doc.csv());
            else
                doc.writeCsv(csv);
            notes << "Wrote " << shown(csv).toStdString() << std::endl;
        }
    } catch (const Error &e) {
        return fail(RunFailed, QString("report %1: %2").arg(entry->name, e.message()));
    }
    return Ok;
}

} // namespace kadrix
