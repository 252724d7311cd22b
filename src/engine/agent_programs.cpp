#include "engine/agent_programs.h"

#include <nlohmann/json.hpp>

#include "engine/engine_paths.h"
#include "engine/file_read.h"
#include "services/agent_paths.h"

namespace tessaron::engine {

std::string programName(AgentPaths::Kind kind) {
    return std::string(AgentPaths::rawValue(kind));
}

std::string displayName(AgentPaths::Kind kind) {
    return kind == AgentPaths::Kind::claude ? "Claude Code" : "Codex";
}

AgentProgram findAgent(AgentPaths::Kind kind) {
    AgentProgram program;
    program.path = findOnPath(programName(kind));
    if (program.found())
        return program;
    const FileRead read = readFileSafely(AgentPaths::file(paths::home()), 1u << 20);
    if (!read.ok())
        return program;
    const auto json = nlohmann::json::parse(read.content, nullptr, false);
    if (!json.is_object())
        return program;
    const auto it = json.find(std::string(AgentPaths::rawValue(kind)));
    if (it == json.end() || !it->is_string())
        return program;
    const std::filesystem::path picked = it->get<std::string>();
    if (picked.is_absolute() && isExecutableFile(picked)) {
        program.path = picked;
        program.picked = true;
    }
    return program;
}

} // namespace tessaron::engine
