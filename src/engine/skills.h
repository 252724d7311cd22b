#pragma once

// A short skill file that teaches an agent when and how to use the Tessaron tools, one per configured
// agent: ~/.claude/skills/tessaron/SKILL.md and $CODEX_HOME/skills/tessaron/SKILL.md. It carries the
// engine's version, so an update replaces it.

#include <filesystem>
#include <string>

#include "core/agent_kind.h"

namespace tessaron::engine {

std::filesystem::path skillFile(AgentPaths::Kind kind);
std::string skillText();
// The file holds exactly what this engine would write.
bool skillCurrent(AgentPaths::Kind kind);
// Writes it atomically when it is not current. Throws std::system_error / filesystem_error.
void installSkill(AgentPaths::Kind kind);

} // namespace tessaron::engine
