#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace kadrix {

// The words of a command read left to right: "--name VALUE" for each option in valued (a
// value is whatever follows, "-h" too, except another "--option"), --help/-h, and plain words
// (commands, flags such as --create-templates). An option given twice is an error.
struct Arguments
{
    QHash<QString, QString> values;
    QStringList words;
    bool help = false;
    QString error; // "option --x needs a value"

    static Arguments parse(const QStringList &args, const QStringList &valued);
    QString value(const QString &option, const QString &fallback = {}) const
    {
        return values.value(option, fallback);
    }
    // Takes a flag out of the plain words; true when it was there.
    bool takeFlag(const QString &flag) { return words.removeAll(flag) > 0; }
};

// Bad arguments exit with 2, a run that failed with 1: writes "kadrix: message" to standard
// error and returns the code.
int fail(const QString &message, int code = 2);

// One line of standard input without its line end (a password); empty at end of input.
QString readPasswordLine();

} // namespace kadrix
