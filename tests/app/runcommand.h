#pragma once

// Runs the program's command line in-process, as `kadrix ARGS...` with the given standard
// input; returns the exit code and, when out is given, what went to standard output. The
// database the command left open is closed.

#include "app/commandline.h"
#include "core/store/database.h"

#include <QByteArray>
#include <QStringList>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace kadrix::test {

inline int runCommand(QStringList args, std::string *out = nullptr, const std::string &input = {})
{
    args.prepend("kadrix");
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::istringstream in(input);
    std::ostringstream captured;
    std::streambuf *savedIn = std::cin.rdbuf(in.rdbuf());
    std::streambuf *savedOut = out ? std::cout.rdbuf(captured.rdbuf()) : nullptr;
    const int rc = runCommandLine(int(argv.size() - 1), argv.data());
    std::cin.rdbuf(savedIn);
    if (out) {
        std::cout.rdbuf(savedOut);
        *out = captured.str();
    }
    Database::close();
    return rc;
}

} // namespace kadrix::test
