#pragma once

// The engine's commands. Each takes the arguments after the command word and returns the process's exit
// status; flag errors print one line on standard error and return 2.

#include <string>
#include <vector>

namespace tessaron::engine {

using Arguments = std::vector<std::string>;

int statusCommand(const Arguments &args);     // status [--json]
int setupCommand(const Arguments &args);      // setup [--json] [--restart-figma]
int doctorCommand(const Arguments &args);     // doctor
int openPluginCommand(const Arguments &args); // open-plugin
int mcpCommand(const Arguments &args);        // mcp
int relayCommand(const Arguments &args);      // relay

// Prints "tessaron: <message>" on standard error and returns 2.
int usageError(const std::string &message);

} // namespace tessaron::engine
