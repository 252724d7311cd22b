#include "engine/figma_client.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/desktop_entry_text.h"
#include "engine/engine_paths.h"
#include "engine/file_read.h"
#include "services/linux/process_table.h"

namespace tessaron::engine {

namespace fs = std::filesystem;

namespace {

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

std::string env(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

fs::path configHome() {
    const std::string config = env("XDG_CONFIG_HOME");
    return config.empty() ? paths::home() / ".config" : fs::path(config);
}

std::vector<fs::path> dataDirs() {
    std::vector<fs::path> dirs;
    const std::string home = env("XDG_DATA_HOME");
    dirs.push_back(home.empty() ? paths::home() / ".local/share" : fs::path(home));
    std::string system = env("XDG_DATA_DIRS");
    if (system.empty())
        system = "/usr/local/share:/usr/share";
    std::string_view rest = system;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        if (colon != 0)
            dirs.emplace_back(std::string(rest.substr(0, colon)));
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

std::optional<FigmaClient> readEntry(const std::string &id, const fs::path &file) {
    const FileRead read = readFileSafely(file, 1u << 20);
    if (!read.ok())
        return std::nullopt;
    auto keys = DesktopEntryText::mainGroup(read.content);
    if (keys["Type"] != "Application" || keys["Hidden"] == "true")
        return std::nullopt;
    const std::string tryExec = DesktopEntryText::unescape(keys["TryExec"]);
    if (!tryExec.empty() && findOnPath(tryExec).empty())
        return std::nullopt;
    FigmaClient client;
    client.entryId = id;
    client.entryFile = file;
    client.command = DesktopEntryText::splitExec(keys["Exec"]);
    if (client.program().empty())
        return std::nullopt;
    return client;
}

// Where each known client keeps its profile; another entry is taken to be an Electron app named after it.
fs::path profileFolder(const std::string &id) {
    const fs::path home = paths::home();
    if (id == "figma-linux.desktop")
        return configHome() / "figma-linux";
    if (id == "figma-linux_figma-linux.desktop")
        return home / "snap/figma-linux/current/.config/figma-linux";
    if (id == "io.github.Figma_Linux.figma_linux.desktop")
        return home / ".var/app/io.github.Figma_Linux.figma_linux/config/figma-linux";
    if (id == "figma-desktop.desktop")
        return configHome() / "Figma";
    return configHome() / id.substr(0, id.size() - std::string_view(".desktop").size());
}

} // namespace

std::string FigmaClient::program() const {
    return DesktopEntryText::program(command);
}

std::vector<std::string> figmaEntryIds() {
    std::string id = trim(env("TESSARON_FIGMA_APP"));
    if (!id.empty()) {
        if (!id.ends_with(".desktop"))
            id += ".desktop";
        return {id};
    }
    return {"figma-linux.desktop", "figma-linux_figma-linux.desktop",
            "io.github.Figma_Linux.figma_linux.desktop", "figma-desktop.desktop"};
}

std::optional<FigmaClient> findFigmaClient() {
    const auto dirs = dataDirs();
    for (const std::string &id : figmaEntryIds()) {
        const std::vector<std::string> relative = DesktopEntryText::relativePaths(id);
        std::optional<FigmaClient> found;
        bool seen = false;
        for (const fs::path &dir : dirs) {
            for (const std::string &rel : relative) {
                const fs::path file = dir / "applications" / rel;
                struct stat st {};
                if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                    continue;
                // The first entry with this id hides the later ones, usable or not.
                found = readEntry(id, file);
                seen = true;
                break;
            }
            if (seen)
                break;
        }
        if (found) {
            found->profile = profileFolder(id);
            return found;
        }
    }
    return std::nullopt;
}

bool figmaRunning(const FigmaClient &client) {
    const std::string program = client.program();
    const fs::path path = program.starts_with('/') ? fs::path(program) : findOnPath(program);
    std::error_code ec;
    const fs::path canonical = path.empty() ? fs::path() : fs::canonical(path, ec);
    const std::string name = fs::path(program).filename().string();
    // A link to some other program (a snap's /snap/bin/<name> runs /usr/bin/snap): then the client's own
    // executable is known by its name alone.
    const bool byName = canonical.empty() || canonical.filename() != name;
    const std::string wanted = canonical.empty() ? path.string() : canonical.string();

    return !ProcessTable::fullScan("/proc", [&](const std::string &executable) {
                return executable == wanted || (byName && fs::path(executable).filename() == name);
            }).empty();
}

bool figmaStartedOnce(const FigmaClient &client) {
    struct stat st {};
    return ::stat(client.profile.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace tessaron::engine
