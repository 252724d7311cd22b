#include "services/agent_paths.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "services/atomic_file.h"

namespace tessaron::AgentPaths {
namespace {

// The members of the existing file, or none when any of them is not a string (or the file is unusable).
std::map<std::string, std::string> existingMembers(const std::filesystem::path &at) {
    std::ifstream in(at, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    const auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (!parsed.is_object())
        return {};
    std::map<std::string, std::string> members;
    for (const auto &[name, value] : parsed.items()) {
        if (!value.is_string())
            return {};
        members[name] = value.get<std::string>();
    }
    return members;
}

} // namespace

std::filesystem::path file(const std::filesystem::path &home) {
    return home / ".tessaron" / "agent-paths.json";
}

Kind save(const std::filesystem::path &location, const std::filesystem::path &home) {
    const auto agent = kind(location);
    if (!agent)
        throw NotAnAgent();
    const auto at = file(home);

    auto members = existingMembers(at);
    members[std::string(rawValue(*agent))] = location.string();

    std::filesystem::create_directories(at.parent_path());
    // nlohmann::json keeps object members sorted by name; invalid UTF-8 in a path makes dump throw.
    const std::string text = nlohmann::json(members).dump(2) + "\n";
    writeFileAtomically(at, text);
    return *agent;
}

} // namespace tessaron::AgentPaths
