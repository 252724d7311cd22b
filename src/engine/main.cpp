// tessaron: the engine. The app runs status, setup and doctor; the agents run mcp; the relay service runs
// relay; open-plugin asks the running app to open the plugin in Figma.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

#include "engine/commands.h"
#include "engine/server_exec.h"
#include "version.h"

namespace {

constexpr char help[] = R"(Usage: tessaron <command> [flags]

Connects AI coding agents (Claude Code, Codex) to Figma files.

Commands:
  status [--json]                    how far setup has got, read from this computer
  setup [--json] [--restart-figma]   install what is missing (plugin files, agent registration,
                                     skills, relay service); Figma is restarted only with --restart-figma
  doctor                             a plain-text report for a bug report (no secrets)
  open-plugin                        ask the running Tessaron app to open the plugin in Figma
  mcp                                the MCP server on standard input and output (run by the agents)
  relay                              the per-user relay between MCP servers and Figma (run by the service)

Flags:
  --help       this text
  --version    the engine's version
)";

} // namespace

int main(int argc, char **argv) {
    using namespace tessaron::engine;
    if (argc < 2) {
        std::fputs(help, stderr);
        return 2;
    }
    const std::string_view command = argv[1];
    const Arguments args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(help, stdout);
        return 0;
    }
    if (command == "--version")
        return std::printf("tessaron %s\n", TESSARON_VERSION) < 0 ? 1 : 0;
    if (command == "status")
        return statusCommand(args);
    if (command == "setup")
        return setupCommand(args);
    if (command == "doctor")
        return doctorCommand(args);
    if (command == "open-plugin")
        return openPluginCommand(args);
    if (command == "mcp" || command == "relay")
        return execServer(argc, argv);
    if (command.starts_with("-"))
        return usageError("unknown flag " + std::string(command) + " (see tessaron --help)");
    return usageError("unknown command " + std::string(command) + " (see tessaron --help)");
}
