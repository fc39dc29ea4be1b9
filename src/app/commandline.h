#pragma once

namespace kadrix {

// The whole program: parses the command line, then starts the GUI or runs a command
// (init, demo, report). Returns the process exit code.
int runCommandLine(int argc, char **argv);

} // namespace kadrix
