#include "engine/plugin_install.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/engine_paths.h"
#include "engine/file_read.h"
#include "engine/install_token.h"
#include "engine/stale_temporaries.h"
#include "services/atomic_file.h"
#include "version.h"

namespace tessaron::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char *, 3> pluginFileNames{"manifest.json", "code.js", "ui.html"};
constexpr std::size_t maxPluginFileBytes = 8u << 20;

void replaceAll(std::string &text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The relay's ports as the relay itself picks them: TESSARON_RELAY_PORTS ("38461,38462", for tests and a
// second user on a shared machine) when it names any, else the standard ones.
std::string portsJson() {
    std::vector<int> ports;
    if (const char *listed = std::getenv("TESSARON_RELAY_PORTS"); listed && *listed) {
        std::string_view rest = listed;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const int port = std::atoi(std::string(rest.substr(0, comma)).c_str());
            if (port > 0 && port < 65536)
                ports.push_back(port);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    if (ports.empty())
        ports.assign(paths::relayPorts.begin(), paths::relayPorts.end());
    std::string json = "[";
    for (const int port : ports)
        json += (json.size() > 1 ? "," : "") + std::to_string(port);
    return json + "]";
}

struct Sources {
    std::array<std::string, 3> content;
};

std::optional<Sources> readSources() {
    Sources sources;
    for (std::size_t i = 0; i < pluginFileNames.size(); ++i) {
        FileRead read =
            readFileSafely(paths::resourceDir() / "plugin" / pluginFileNames[i], maxPluginFileBytes);
        if (!read.ok())
            return std::nullopt;
        sources.content[i] = std::move(read.content);
    }
    return sources;
}

// What the files must hold with `token`: ui.html gets the token, the ports and the version.
std::array<std::string, 3> expected(Sources sources, const std::string &token) {
    std::string &ui = sources.content[2];
    replaceAll(ui, "__TESSARON_TOKEN__", token);
    replaceAll(ui, "__TESSARON_PORTS__", portsJson());
    replaceAll(ui, "__TESSARON_VERSION__", TESSARON_VERSION);
    return sources.content;
}

struct Installed {
    std::array<FileRead, 3> files;
    bool any() const {
        for (const auto &f : files)
            if (f.result != FileRead::Result::missing)
                return true;
        return false;
    }
};

Installed readInstalled() {
    Installed installed;
    for (std::size_t i = 0; i < pluginFileNames.size(); ++i)
        installed.files[i] =
            readFileSafely(paths::installedPlugin() / pluginFileNames[i], maxPluginFileBytes);
    return installed;
}

bool matches(const Installed &installed, const std::array<std::string, 3> &want) {
    for (std::size_t i = 0; i < want.size(); ++i)
        if (!installed.files[i].ok() || installed.files[i].content != want[i])
            return false;
    return true;
}

void makePrivateFolder(const fs::path &dir) {
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
}

} // namespace

PluginFiles pluginFilesState() {
    const auto sources = readSources();
    if (!sources)
        return PluginFiles::sourceMissing;
    const Installed installed = readInstalled();
    if (!installed.any())
        return PluginFiles::notInstalled;
    const auto token = readInstallToken();
    if (token && matches(installed, expected(*sources, token->current)))
        return PluginFiles::current;
    bool whole = true;
    for (const auto &f : installed.files)
        whole = whole && f.ok();
    return whole ? PluginFiles::outdated : PluginFiles::notInstalled;
}

PluginFiles installPluginFiles() {
    const auto sources = readSources();
    if (!sources)
        return PluginFiles::sourceMissing;
    makePrivateFolder(paths::dataDir());
    removeStaleTemporaries(paths::installToken());
    const Installed installed = readInstalled();
    std::optional<InstallToken> token = readInstallToken();
    if (token && matches(installed, expected(*sources, token->current)))
        return PluginFiles::current;

    // A token counts as published once a whole ui.html carrying it was in place; only then is it moved
    // to "previous" (a plugin open in Figma may still use it).
    const FileRead &ui = installed.files[2];
    const bool published = token && ui.ok() && ui.content.find(token->current) != std::string::npos;
    if (!token || published) {
        token = freshToken(token);
        writeInstallToken(*token);
    }
    makePrivateFolder(paths::installedPlugin());
    const auto want = expected(*sources, token->current);
    for (std::size_t i = 0; i < want.size(); ++i) {
        const fs::path file = paths::installedPlugin() / pluginFileNames[i];
        removeStaleTemporaries(file);
        if (!installed.files[i].ok() || installed.files[i].content != want[i])
            writeFileAtomically(file, want[i]);
    }
    return PluginFiles::current;
}

} // namespace tessaron::engine
