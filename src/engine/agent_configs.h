#pragma once

// Our server entry in each agent's own user settings, read only (the agents' own commands write them):
// `mcpServers.tessaron` in ~/.claude.json, `[mcp_servers.tessaron]` in $CODEX_HOME/config.toml.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::engine {

struct ServerEntry {
    enum class Found {
        noFile,     // the settings file does not exist
        noEntry,    // it exists and holds no entry of ours
        entry,      // it holds ours: command and args below
        unreadable, // it cannot be read or is not valid (the agent itself would not load it either)
    };
    Found found = Found::noFile;
    std::string command;
    std::vector<std::string> args;
    bool enabled = true; // Codex can keep an entry switched off
};

inline constexpr char serverName[] = "tessaron";

// ~/.claude.json. It can hold megabytes of history: the top level is scanned without building a tree,
// and only the "mcpServers" member is parsed.
std::filesystem::path claudeConfigFile();
// Reads `file` (at most `limit` bytes) and hands its text to `parse`: a missing file gives no entry, one
// that cannot be read (a folder, a pipe, too large, no permission) an unreadable one.
ServerEntry readServerEntry(const std::filesystem::path &file, std::size_t limit,
                            ServerEntry (*parse)(std::string_view text));
ServerEntry readClaudeEntry(const std::filesystem::path &file);
// The same, from the file's text (exposed for the tests and the benchmark).
ServerEntry claudeEntryFromText(std::string_view text);

// $CODEX_HOME/config.toml, CODEX_HOME defaulting to ~/.codex.
std::filesystem::path codexHome();
std::filesystem::path codexConfigFile();
ServerEntry readCodexEntry(const std::filesystem::path &file);
ServerEntry codexEntryFromText(std::string_view text);

} // namespace tessaron::engine
