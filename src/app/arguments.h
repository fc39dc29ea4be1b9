#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace kadrix {

// One option of a command: "--name VALUE" when valueName is given, a flag otherwise.
struct CommandOption
{
    QString name;            // without dashes: "database"
    QString valueName;       // "PATH"; empty for a flag
    QString description;     // one line; longer text breaks at '\n'
    bool required = false;   // shown without brackets in the synopsis
    bool repeatable = false; // may be given more than once (its values kept in order)
};

// What a command takes and what it says of itself; its usage text is made from this.
struct CommandSpec
{
    QString name;       // "init"; empty for the program itself (the window)
    QString positional; // "NAME" when the command takes one word (report's layout)
    QList<CommandOption> options;
    QString description; // lines of about 80 characters, '\n' between them
};

// The options every command takes besides its own: --settings FILE and --help/-h.
QList<CommandOption> globalOptions();

// "kadrix init --database PATH --admin NAME", broken before an option where the line would
// grow past 90 characters.
QString commandSynopsis(const CommandSpec &spec);

// "  --database PATH   this run's database ...", one option a line, the descriptions aligned.
QString optionLines(const QList<CommandOption> &options);

// A command's own help: its synopsis and description, then its options and the global ones.
QString commandUsage(const CommandSpec &spec);

// The words of one command, parsed by QCommandLineParser against its spec and the global
// options: "--name VALUE" and "--name=VALUE" alike (a value is whatever follows, "-h" too);
// an option not in the spec, a missing value or an option given twice (but a repeatable one)
// is an error; the remaining words are positional.
struct Arguments
{
    QHash<QString, QString> values;    // "--database" -> its value
    QHash<QString, QStringList> lists; // the values of a repeatable option, in order
    QStringList flags;                 // "--create-templates"
    QStringList words;                 // positional words
    bool help = false;
    QString error; // "option --x needs a value"

    static Arguments parse(const QStringList &args, const CommandSpec &spec);
    QString value(const QString &option, const QString &fallback = {}) const
    {
        return values.value(option, fallback);
    }
    bool has(const QString &option) const { return values.contains(option); }
    bool flag(const QString &option) const { return flags.contains(option); }
};

// Bad arguments exit with 2, a run that failed with 1: writes "kadrix: message" to standard
// error and returns the code.
int fail(const QString &message, int code = 2);

// One line of standard input without its line end (a password); empty at end of input.
QString readPasswordLine();

} // namespace kadrix
