#include "core/desktop_entry_text.h"

namespace tessaron::DesktopEntryText {

namespace {

std::string_view trim(std::string_view s) {
    constexpr std::string_view space = " \t\n\v\f\r";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

} // namespace

std::map<std::string, std::string, std::less<>> mainGroup(std::string_view text) {
    std::map<std::string, std::string, std::less<>> keys;
    bool inMain = false;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = trim(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inMain || eq == std::string_view::npos || eq == 0)
            continue;
        keys.emplace(std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))));
    }
    return keys;
}

std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (const char n = value[++i]) {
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
            out += n;
        }
    }
    return out;
}

std::vector<std::string> splitExec(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    const std::string text = unescape(exec);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 1 < text.size()) {
            // Field codes stand for files, URLs, icons and names a launcher would fill in; we pass none.
            // They are read inside quotes too, as launchers do, so a quoted "%%" is a "%" as well.
            const char code = text[++i];
            if (code == '%')
                word += '%';
            inWord = inWord || code == '%';
            continue;
        }
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < text.size() &&
                     std::string_view("\"`$\\").find(text[i + 1]) != std::string_view::npos)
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
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::string program(const std::vector<std::string> &command) {
    std::size_t i = 0;
    if (!command.empty()) {
        const std::string &first = command[0];
        const auto slash = first.rfind('/');
        if ((slash == std::string::npos ? first : first.substr(slash + 1)) == "env") {
            i = 1;
            while (i < command.size() &&
                   (command[i].starts_with('-') || command[i].find('=') != std::string::npos))
                ++i;
        }
    }
    return i < command.size() ? command[i] : std::string();
}

std::vector<std::string> relativePaths(std::string_view id) {
    if (id.empty() || id.find('/') != std::string_view::npos || id.starts_with('.'))
        return {};
    std::vector<std::string> paths{std::string(id)};
    for (auto dash = id.find('-'); dash != std::string_view::npos && dash > 0;
         dash = id.find('-', dash + 1)) {
        std::string nested(id);
        nested[dash] = '/';
        paths.push_back(std::move(nested));
    }
    return paths;
}

} // namespace tessaron::DesktopEntryText
