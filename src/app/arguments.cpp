#include "arguments.h"

#include <iostream>
#include <string>

namespace kadrix {

Arguments Arguments::parse(const QStringList &args, const QStringList &valued)
{
    Arguments out;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (valued.contains(arg)) {
            if (i + 1 >= args.size() || args[i + 1].startsWith("--")) {
                out.error = QString("option %1 needs a value").arg(arg);
                return out;
            }
            // A second value would silently win over the first: the run may be aimed at
            // another database or file than the one meant.
            if (out.values.contains(arg)) {
                out.error = QString("option %1 given twice").arg(arg);
                return out;
            }
            out.values.insert(arg, args[++i]);
        } else if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else {
            out.words << arg;
        }
    }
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
