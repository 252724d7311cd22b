// ~/.claude.json: find the top-level "mcpServers" member without parsing everything else.

#include <array>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/agent_configs.h"
#include "engine/engine_paths.h"
#include "engine/file_read.h"

namespace tessaron::engine {

namespace {

// Larger than any settings file we have seen by far; beyond it we would rather say we cannot read it
// than hold it in memory every few seconds.
constexpr std::size_t maxClaudeConfigBytes = 256u << 20;

// Characters that may stand outside strings in JSON: white space, punctuation, and the letters and
// digits of numbers and of true, false and null. Anything else means the text is not JSON.
constexpr std::array<bool, 256> outsideStringTable() {
    std::array<bool, 256> t{};
    for (const char c : std::string_view(" \t\r\n,:{}[]0123456789+-.eEtruefalsn"))
        t[static_cast<unsigned char>(c)] = true;
    return t;
}
constexpr auto outsideString = outsideStringTable();

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A scanner over the text that checks the structure (brackets, strings, separators) and skips values,
// which is all the top level needs; values it keeps are parsed properly afterwards.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void skipSpace() {
        while (p_ < end_ && isSpace(*p_))
            ++p_;
    }
    bool atEnd() const { return p_ == end_; }
    bool take(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    const char *position() const { return p_; }

    // A string starting at the current quote; false when it never ends or holds a raw control character.
    bool skipString() {
        if (!take('"'))
            return false;
        for (;;) {
            const void *quote = std::memchr(p_, '"', std::size_t(end_ - p_));
            if (!quote)
                return false;
            const char *q = static_cast<const char *>(quote);
            std::size_t backslashes = 0;
            for (const char *b = q; b > p_ && b[-1] == '\\'; --b)
                ++backslashes;
            p_ = q + 1;
            if (backslashes % 2 == 0)
                return true;
        }
    }

    // One value of any kind, nested containers included.
    bool skipValue() {
        skipSpace();
        const char c = peek();
        if (c == '"')
            return skipString();
        if (c != '{' && c != '[')
            return skipScalar();
        std::string stack;
        while (p_ < end_) {
            const char d = *p_;
            if (d == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            if (!outsideString[static_cast<unsigned char>(d)])
                return false;
            ++p_;
            if (d == '{' || d == '[') {
                stack.push_back(d == '{' ? '}' : ']');
            } else if (d == '}' || d == ']') {
                if (stack.empty() || stack.back() != d)
                    return false;
                stack.pop_back();
                if (stack.empty())
                    return true;
            }
        }
        return false;
    }

  private:
    bool skipScalar() {
        const char *start = p_;
        while (p_ < end_ && outsideString[static_cast<unsigned char>(*p_)] && !isSpace(*p_) && *p_ != ',' &&
               *p_ != '}' && *p_ != ']' && *p_ != ':' && *p_ != '{' && *p_ != '[')
            ++p_;
        return p_ > start;
    }

    const char *p_;
    const char *end_;
};

// The raw text of the last top-level member named `key` ("" when there is none), or nothing when the text
// is not a JSON object. As in the agent's own reader, a repeated member counts with its last value.
std::optional<std::string_view> topLevelMember(std::string_view text, std::string_view key) {
    Scanner s(text);
    s.skipSpace();
    if (!s.take('{'))
        return std::nullopt;
    std::string_view found;
    s.skipSpace();
    if (!s.take('}')) {
        for (;;) {
            s.skipSpace();
            const char *keyStart = s.position();
            if (!s.skipString())
                return std::nullopt;
            std::string_view rawKey(keyStart + 1, std::size_t(s.position() - keyStart - 2));
            bool matches = rawKey == key;
            if (!matches && rawKey.find('\\') != std::string_view::npos) {
                const auto decoded = nlohmann::json::parse(std::string_view(keyStart, rawKey.size() + 2), nullptr, false);
                matches = decoded.is_string() && decoded.get<std::string>() == key;
            }
            s.skipSpace();
            if (!s.take(':'))
                return std::nullopt;
            s.skipSpace();
            const char *valueStart = s.position();
            if (!s.skipValue())
                return std::nullopt;
            if (matches)
                found = std::string_view(valueStart, std::size_t(s.position() - valueStart));
            s.skipSpace();
            if (s.take(','))
                continue;
            if (s.take('}'))
                break;
            return std::nullopt;
        }
    }
    s.skipSpace();
    if (!s.atEnd())
        return std::nullopt;
    return found;
}

} // namespace

std::filesystem::path claudeConfigFile() {
    return paths::home() / ".claude.json";
}

ServerEntry claudeEntryFromText(std::string_view text) {
    ServerEntry entry;
    const auto servers = topLevelMember(text, "mcpServers");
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

ServerEntry readClaudeEntry(const std::filesystem::path &file) {
    return readServerEntry(file, maxClaudeConfigBytes, claudeEntryFromText);
}

} // namespace tessaron::engine
