#include "services/linux/system_login_item.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

#include "core/desktop_entry_text.h"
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
    std::string exec; // as it stands in the file, escapes and quotes still in
    bool hidden = false;
    bool switchedOff = false;
};

Entry readEntry(const std::filesystem::path &at) {
    Entry entry;
    std::ifstream in(at, std::ios::binary);
    if (!in)
        return entry;
    entry.present = true;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto keys = DesktopEntryText::mainGroup(text);
    const auto value = [&keys](std::string_view key) {
        const auto found = keys.find(key);
        return found == keys.end() ? std::string() : DesktopEntryText::unescape(found->second);
    };
    if (const auto exec = keys.find("Exec"); exec != keys.end())
        entry.exec = exec->second;
    entry.hidden = value("Hidden") == "true";
    entry.switchedOff = value("X-GNOME-Autostart-enabled") == "false";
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
    const std::vector<std::string> command = DesktopEntryText::splitExec(entry.exec);
    if (command.empty())
        return false;
    const std::filesystem::path started = command.front();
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
