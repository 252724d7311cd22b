#pragma once

#include <exception>
#include <filesystem>

#include "core/agent_kind.h"

namespace tessaron::AgentPaths {

// Thrown by save when the chosen file is recognised as neither agent.
struct NotAnAgent : std::exception {
    const char *what() const noexcept override { return "not an agent program"; }
};

// <home>/.tessaron/agent-paths.json
std::filesystem::path file(const std::filesystem::path &home);

// Records `location` under its kind in the agent-paths file below `home` and yields the kind.
// Members we did not write survive when every member is a string; otherwise the file starts afresh.
// The file is replaced atomically. Throws NotAnAgent (nothing written) or std::filesystem::filesystem_error
// / std::system_error when the folder or file cannot be written, nlohmann::json::exception when the
// path cannot be written as JSON text (not UTF-8); the old file then stays as it was.
Kind save(const std::filesystem::path &location, const std::filesystem::path &home);

} // namespace tessaron::AgentPaths
