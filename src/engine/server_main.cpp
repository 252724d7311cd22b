// tessaron-server: the engine's long-running commands, `mcp` and `relay`, which need Qt. `tessaron mcp`
// and `tessaron relay` exec this program with the same arguments; it is not meant to be run by hand.

#include <string_view>

#include "engine/commands.h"

int main(int argc, char **argv) {
    using namespace tessaron::engine;
    const std::string_view command = argc > 1 ? argv[1] : "";
    const Arguments args(argv + (argc > 1 ? 2 : 1), argv + argc);
    if (command == "mcp")
        return mcpCommand(args);
    if (command == "relay")
        return relayCommand(args);
    return usageError("tessaron-server serves only mcp and relay");
}
