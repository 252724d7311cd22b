// ~/.claude.json: find the top-level "mcpServers" member without parsing everything else.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/agent_configs.h"
#include "engine/engine_paths.h"
#include "engine/file_read.h"
#include "engine/json_member_scan.h"

namespace tessaron::engine {

namespace {

// Larger than any settings file we have seen by far; beyond it we would rather say we cannot read it
// than scan it every few seconds.
constexpr std::size_t maxClaudeConfigBytes = 256u << 20;

// The parsed "mcpServers" member: its raw text, "" when there is none, nothing when the file is not JSON.
ServerEntry entryFromServers(const std::optional<std::string> &servers) {
    ServerEntry entry;
    if (!servers) {
        entry.found = ServerEntry::Found::unreadable;
        return entry;
    }
    entry.found = ServerEntry::Found::noEntry;
    if (servers->empty())
        return entry;
    const auto json = nlohmann::json::parse(*servers, nullptr, false);
    if (json.is_discarded()) {
        entry.found = ServerEntry::Found::unreadable;
        return entry;
    }
    const auto it = json.is_object() ? json.find(serverName) : json.end();
    if (it == json.end() || !it->is_object())
        return entry;
    entry.found = ServerEntry::Found::entry;
    if (const auto command = it->find("command"); command != it->end() && command->is_string())
        entry.command = command->get<std::string>();
    if (const auto args = it->find("args"); args != it->end() && args->is_array()) {
        for (const auto &arg : *args)
            if (arg.is_string())
                entry.args.push_back(arg.get<std::string>());
    }
    return entry;
}

} // namespace

std::filesystem::path claudeConfigFile() {
    return paths::home() / ".claude.json";
}

ServerEntry claudeEntryFromText(std::string_view text) {
    JsonMemberScan scan("mcpServers");
    scan.feed(text);
    return entryFromServers(scan.finish());
}

// Read through a small buffer: the file is scanned as it comes and never held whole.
ServerEntry readClaudeEntry(const std::filesystem::path &file) {
    JsonMemberScan scan("mcpServers");
    const auto result = readFileInPieces(file, maxClaudeConfigBytes,
                                         [&](std::string_view piece) { return scan.feed(piece); });
    if (result == FileRead::Result::missing)
        return {};
    if (result != FileRead::Result::ok) {
        ServerEntry entry;
        entry.found = ServerEntry::Found::unreadable;
        return entry;
    }
    return entryFromServers(scan.finish());
}

} // namespace tessaron::engine
