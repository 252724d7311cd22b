#pragma once

// The application's own command-line flags. They are read before any QApplication exists, so --help,
// --version and --debug-info work without a display.

#include <string>
#include <vector>

namespace tessaron::CommandLine {

enum class Action { run, help, version, debugInfo, usageError };

struct Options {
    Action action = Action::run;
    bool verbose = false; // --verbose: every logging category on
    std::string error;    // usageError: the one-line message
};

// Reads the arguments after the program name. Qt's own options (-platform, -style, -session and the
// rest QApplication understands) are let through for it, with their values.
Options parse(const std::vector<std::string> &arguments);

std::string helpText();
std::string versionText(); // "tessaron <version>\n"

} // namespace tessaron::CommandLine
