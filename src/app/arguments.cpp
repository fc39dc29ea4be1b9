#include "arguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <iostream>
#include <string>

namespace kadrix {

namespace {

constexpr int SynopsisWidth = 90;

QString optionText(const CommandOption &o)
{
    return o.valueName.isEmpty() ? "--" + o.name : QString("--%1 %2").arg(o.name, o.valueName);
}

} // namespace

QString optionLines(const QList<CommandOption> &options)
{
    int width = 0;
    for (const CommandOption &o : options)
        width = std::max(width, int(optionText(o).size()));
    QString out;
    for (const CommandOption &o : options) {
        const QStringList lines = o.description.split('\n');
        out += QString("  %1   %2\n").arg(optionText(o).leftJustified(width), lines.first());
        for (qsizetype i = 1; i < lines.size(); ++i)
            out += QString(width + 5, ' ') + lines[i] + "\n";
    }
    return out;
}

QList<CommandOption> globalOptions()
{
    return {
        {"settings", "FILE", "the installation's settings file (INI); it must exist"},
        {"help", {}, "this text (also -h); kadrix --help lists every command"},
    };
}

QString commandSynopsis(const CommandSpec &spec)
{
    QString line = "kadrix";
    if (!spec.name.isEmpty())
        line += " " + spec.name;
    if (!spec.positional.isEmpty())
        line += " " + spec.positional;
    const int indent = int(line.size()) + 1;
    QStringList lines;
    for (const CommandOption &o : spec.options) {
        QString word = o.required ? optionText(o) : "[" + optionText(o) + "]";
        if (o.repeatable)
            word += "...";
        if (line.size() + 1 + word.size() > SynopsisWidth && line.trimmed().contains(' ')) {
            lines << line;
            line = QString(indent - 1, ' ');
        }
        line += " " + word;
    }
    lines << line;
    return lines.join("\n  ");
}

QString commandUsage(const CommandSpec &spec)
{
    QString out = "Usage:\n  " + commandSynopsis(spec) + "\n";
    for (const QString &l : spec.description.split('\n'))
        out += "      " + l + "\n";
    if (!spec.options.isEmpty())
        out += "\nOptions:\n" + optionLines(spec.options);
    out += "\nGlobal options:\n" + optionLines(globalOptions());
    return out;
}

Arguments Arguments::parse(const QStringList &args, const CommandSpec &spec)
{
    Arguments out;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<CommandOption> all = spec.options;
    all += globalOptions();
    for (const CommandOption &o : all) {
        QStringList names{o.name};
        if (o.name == "help")
            names << "h";
        parser.addOption(o.valueName.isEmpty() ? QCommandLineOption(names)
                                               : QCommandLineOption(names, {}, o.valueName));
    }
    const QString command = spec.name.isEmpty() ? QString() : " of " + spec.name;
    // The parser takes the first word for the program's name.
    if (!parser.parse(QStringList{"kadrix"} + args)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().first();
            out.error =
                QString("unknown option %1%2%3").arg(name.size() == 1 ? "-" : "--", name, command);
        } else {
            // "Missing value after '--admin'."
            QString text = parser.errorText();
            const qsizetype quote = text.indexOf('\'');
            const qsizetype end = text.lastIndexOf('\'');
            out.error =
                quote >= 0 && end > quote
                    ? QString("option %1 needs a value").arg(text.mid(quote + 1, end - quote - 1))
                    : text;
        }
        return out;
    }
    const QStringList found = parser.optionNames();
    for (const CommandOption &o : all) {
        const QString dashed = "--" + o.name;
        const qsizetype times = found.count(o.name) + (o.name == "help" ? found.count("h") : 0);
        if (times == 0)
            continue;
        if (times > 1 && !o.repeatable && o.name != "help") {
            out.error = QString("option %1 is given more than once").arg(dashed);
            return out;
        }
        if (o.name == "help")
            out.help = true;
        else if (o.valueName.isEmpty())
            out.flags << dashed;
        else if (o.repeatable)
            out.lists.insert(dashed, parser.values(o.name));
        else
            out.values.insert(dashed, parser.value(o.name));
    }
    out.words = parser.positionalArguments();
    return out;
}

int fail(const QString &message, int code)
{
    std::cerr << "kadrix: " << message.toStdString() << std::endl;
    return code;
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

} // namespace kadrix
