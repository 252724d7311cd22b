// $CODEX_HOME/config.toml, read with toml++ (Debian's libtomlplusplus).

#include <cstdlib>

#include <toml++/toml.h>

#include "engine/agent_configs.h"
#include "engine/engine_paths.h"
#include "engine/file_read.h"

namespace tessaron::engine {

namespace {

// A settings file of a few kilobytes is the rule; parsing tens of megabytes of TOML every few seconds is
// not something status can afford, so such a file counts as one we cannot read.
constexpr std::size_t maxCodexConfigBytes = 4u << 20;

} // namespace

std::filesystem::path codexHome() {
    if (const char *home = std::getenv("CODEX_HOME"); home && *home)
        return home;
    return paths::home() / ".codex";
}

std::filesystem::path codexConfigFile() {
    return codexHome() / "config.toml";
}

ServerEntry codexEntryFromText(std::string_view text) {
    ServerEntry entry;
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (const toml::parse_error &) {
        entry.found = ServerEntry::Found::unreadable;
        return entry;
    }
    entry.found = ServerEntry::Found::noEntry;
    const toml::table *server = table["mcp_servers"][serverName].as_table();
    if (!server)
        return entry;
    entry.found = ServerEntry::Found::entry;
    if (const auto command = (*server)["command"].value<std::string>())
        entry.command = *command;
    if (const toml::array *args = (*server)["args"].as_array()) {
        for (const auto &arg : *args)
            if (const auto text = arg.value<std::string>())
                entry.args.push_back(*text);
    }
    entry.enabled = (*server)["enabled"].value_or(true);
    return entry;
}

ServerEntry readCodexEntry(const std::filesystem::path &file) {
    return readServerEntry(file, maxCodexConfigBytes, codexEntryFromText);
}

} // namespace tessaron::engine
