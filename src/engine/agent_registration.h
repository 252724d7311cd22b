#pragma once

// Registers our MCP server with an agent through the agent's own command, so its settings file keeps its
// format and the user's comments:
//   claude mcp add --scope user tessaron -- <engine> mcp
//   codex mcp add tessaron -- <engine> mcp
// An entry of ours that differs is removed first (`mcp remove`); an entry that already matches is left.

#include <string>

#include "engine/agent_configs.h"
#include "engine/agent_programs.h"
#include "engine/engine_location.h"

namespace tessaron::engine {

struct Registration {
    enum class Result { alreadyThere, added, timedOut, refused };
    Result result = Result::refused;
};

// The entry this engine wants: its stable command with "mcp".
bool entryMatches(const ServerEntry &entry, const EngineCommand &engine);

ServerEntry readEntry(AgentPaths::Kind kind);

Registration registerAgent(AgentPaths::Kind kind, const AgentProgram &program, const EngineCommand &engine);

} // namespace tessaron::engine
