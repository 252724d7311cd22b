#include "engine/figma_client.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

// The keys of the [Desktop Entry] group; the first occurrence of a key counts.
std::map<std::string, std::string> mainGroup(const fs::path &file) {
    std::map<std::string, std::string> keys;
    const FileRead read = readFileSafely(file, 1u << 20);
    if (!read.ok())
        return keys;
    bool inMain = false;
    std::string_view rest = read.content;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const std::string line = trim(rest.substr(0, newline));
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inMain || eq == std::string::npos || eq == 0)
            continue;
        keys.emplace(trim(std::string_view(line).substr(0, eq)), trim(std::string_view(line).substr(eq + 1)));
    }
    return keys;
}

// The general string escapes of the format (\s, \n, \t, \r, \\); others are left for the Exec rules.
std::string unescapeValue(const std::string &value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const char n = value[++i];
        switch (n) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += n;
        }
    }
    return out;
}

std::optional<FigmaClient> readEntry(const std::string &id, const fs::path &file) {
    auto keys = mainGroup(file);
    if (keys["Type"] != "Application" || keys["Hidden"] == "true")
        return std::nullopt;
    const std::string tryExec = unescapeValue(keys["TryExec"]);
    if (!tryExec.empty() && findOnPath(tryExec).empty())
        return std::nullopt;
    FigmaClient client;
    client.entryId = id;
    client.entryFile = file;
    client.command = splitExec(keys["Exec"]);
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
    std::size_t i = 0;
    if (!command.empty() && fs::path(command[0]).filename() == "env") {
        i = 1;
        while (i < command.size() && (command[i].starts_with('-') || command[i].find('=') != std::string::npos))
            ++i;
    }
    return i < command.size() ? command[i] : std::string();
}

std::vector<std::string> figmaEntryIds() {
    std::string id = trim(env("TESSARON_FIGMA_APP"));
    if (!id.empty()) {
        if (!id.ends_with(".desktop"))
            id += ".desktop";
        return {id};
    }
    return {"figma-linux.desktop", "figma-linux_figma-linux.desktop", "io.github.Figma_Linux.figma_linux.desktop",
            "figma-desktop.desktop"};
}

std::vector<std::string> splitExec(const std::string &exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    const std::string text = unescapeValue(exec);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < text.size() && std::string_view("\"`$\\").find(text[i + 1]) != std::string_view::npos)
                word += text[++i];
            else
                word += c;
            continue;
        }
        if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '%' && i + 1 < text.size()) {
            const char code = text[++i];
            if (code == '%')
                word += '%';
            inWord = inWord || code == '%';
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::optional<FigmaClient> findFigmaClient() {
    const auto dirs = dataDirs();
    for (const std::string &id : figmaEntryIds()) {
        if (id.empty() || id.find('/') != std::string::npos || id.starts_with('.'))
            continue;
        // "vendor-app.desktop" may also live at applications/vendor/app.desktop.
        std::vector<std::string> relative{id};
        for (auto dash = id.find('-'); dash != std::string::npos && dash > 0; dash = id.find('-', dash + 1)) {
            std::string nested = id;
            nested[dash] = '/';
            relative.push_back(nested);
        }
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
