#include "services/linux/system_login_item.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

#include "services/atomic_file.h"

namespace tessaron {
namespace {

constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

std::filesystem::path homeDirectory() {
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    const passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::string trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

// A desktop-entry string value, its escape sequences (\s \n \t \r \\) resolved.
std::string unescapedValue(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        switch (const char next = raw[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += next;
        }
    }
    return out;
}

// The program of an Exec line (its first argument, quotes and escapes undone).
std::string execProgram(std::string_view exec) {
    std::string program;
    std::size_t i = exec.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return program;
    if (exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            program += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i)
            program += exec[i];
    }
    std::string unpercented;
    for (std::size_t j = 0; j < program.size(); ++j) {
        unpercented += program[j];
        if (program[j] == '%' && j + 1 < program.size() && program[j + 1] == '%')
            ++j;
    }
    return unpercented;
}

// The Exec value that starts `program`, quoted and escaped as desktop entries require.
std::string execValue(const std::string &program) {
    std::string arg;
    const bool quote = program.find_first_of(reserved) != std::string::npos;
    for (const char c : program) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw std::invalid_argument(
                "a desktop entry cannot start a program whose path holds control characters");
        if (c == '%')
            arg += "%%";
        else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            arg += std::string("\\") + c;
        else
            arg += c;
    }
    if (quote)
        arg = '"' + arg + '"';
    std::string value;
    for (const char c : arg)
        value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

struct Entry {
    bool present = false;
    std::string exec;
    bool hidden = false;
    bool switchedOff = false;
};

Entry readEntry(const std::filesystem::path &at) {
    Entry entry;
    std::ifstream in(at);
    if (!in)
        return entry;
    entry.present = true;
    bool inMainGroup = false;
    for (std::string line; std::getline(in, line);) {
        const std::string text = trimmed(line);
        if (text.starts_with('[')) {
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        const auto eq = text.find('=');
        if (!inMainGroup || eq == std::string::npos)
            continue;
        const std::string key = trimmed(std::string_view(text).substr(0, eq));
        const std::string value = unescapedValue(trimmed(std::string_view(text).substr(eq + 1)));
        if (key == "Exec")
            entry.exec = value;
        else if (key == "Hidden")
            entry.hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            entry.switchedOff = value == "false";
    }
    return entry;
}

} // namespace

std::filesystem::path SystemLoginItem::entryFile() {
    std::filesystem::path config;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else
        config = homeDirectory() / ".config";
    return config / "autostart" / "tessaron.desktop";
}

std::filesystem::path SystemLoginItem::applicationPath() {
    if (const char *image = std::getenv("APPIMAGE"); image && *image)
        return std::filesystem::absolute(image).lexically_normal();
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec)
        return {};
    // A package upgrade replaces the file while we run: the kernel then names the old one "… (deleted)",
    // and the path without that suffix is where the new one lies.
    constexpr std::string_view deleted = " (deleted)";
    if (self.ends_with(deleted) && !std::filesystem::exists(self, ec))
        self.resize(self.size() - deleted.size());
    return self;
}

std::string SystemLoginItem::entryText(const std::filesystem::path &program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tessaron\n"
           "Comment=Lets AI coding agents work with your Figma files\n"
           "Exec=" +
           execValue(program.string()) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n"
           "X-GNOME-Autostart-Delay=5\n"
           "X-LXQt-Need-Tray=true\n";
}

bool SystemLoginItem::isEnabled() const {
    const Entry entry = readEntry(entryFile());
    if (!entry.present || entry.hidden || entry.switchedOff)
        return false;
    const auto program = applicationPath();
    if (program.empty())
        return false;
    const std::filesystem::path started = execProgram(entry.exec);
    // The same file under another name (a link such as /usr/bin/tessaron) starts us too.
    std::error_code ec;
    return started == program || (started.is_absolute() && std::filesystem::equivalent(started, program, ec));
}

void SystemLoginItem::setEnabled(bool on) {
    const auto at = entryFile();
    if (on) {
        if (isEnabled())
            return;
        const auto program = applicationPath();
        if (program.empty())
            throw std::runtime_error("cannot tell where the running application is");
        const std::string text = entryText(program);
        std::filesystem::create_directories(at.parent_path());
        writeFileAtomically(at, text);
        return;
    }
    if (!isEnabled())
        throw std::runtime_error("Tessaron is not registered to start at login");
    std::filesystem::remove(at);
}

} // namespace tessaron
