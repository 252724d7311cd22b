#pragma once

// The command line the agents and the relay service are given for this engine. It must outlive the
// process that wrote it and survive upgrades:
// - normally the engine program itself (an installed package keeps its path; a build tree is its own
//   install);
// - inside an AppImage the engine lies in a mount point that changes at every start, so the command is
//   the AppImage file itself ($APPIMAGE) with the word "engine" first: the app's main hands every
//   command line that starts with "engine" to <resource dir>/bin/tessaron (src/app/engine_dispatch).

#include <filesystem>
#include <string>
#include <vector>

namespace tessaron::engine {

struct EngineCommand {
    std::filesystem::path program;
    std::vector<std::string> leadingArgs; // before the command word: {} or {"engine"}

    // program, the leading words and `command` (e.g. "mcp").
    std::vector<std::string> line(const std::string &command) const;
};

EngineCommand stableEngine();

} // namespace tessaron::engine
