#pragma once

// Where the agents' programs are: on the PATH the app gives us, or picked by hand in the app
// (~/.tessaron/agent-paths.json, written by the app, read here).

#include <filesystem>
#include <string>

#include "core/agent_kind.h"

namespace tessaron::engine {

struct AgentProgram {
    std::filesystem::path path; // empty when not found
    bool picked = false;        // found through agent-paths.json and not on PATH

    bool found() const { return !path.empty(); }
};

// The agent's program: PATH first, then the file picked by hand when it is an executable file.
// agent-paths.json may be missing, damaged or hold anything; what is unusable is ignored.
AgentProgram findAgent(AgentPaths::Kind kind);

// "claude" / "codex"; and the names people know them by, "Claude Code" / "Codex".
std::string programName(AgentPaths::Kind kind);
std::string displayName(AgentPaths::Kind kind);

} // namespace tessaron::engine
