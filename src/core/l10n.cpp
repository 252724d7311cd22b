#include "core/l10n.h"

#include <atomic>
#include <cstdlib>

namespace tessaron {

namespace {

bool startsWithZh(const std::string &id) {
    if (id.size() < 2)
        return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return lower(id[0]) == 'z' && lower(id[1]) == 'h';
}

std::atomic<Lang::Value> &current() {
    // Initialised once, thread-safely, on first use.
    static std::atomic<Lang::Value> value{Lang::from(L10n::preferredLanguagesFromEnvironment())};
    return value;
}

std::string join(const std::vector<std::string> &items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += separator;
        out += items[i];
    }
    return out;
}

} // namespace

Lang Lang::from(const std::vector<std::string> &preferred) {
    const std::string first = preferred.empty() ? std::string() : preferred.front();
    return startsWithZh(first) ? Lang::zh : Lang::en;
}

namespace L10n {

Lang lang() {
    return current().load(std::memory_order_relaxed);
}

void setLang(Lang lang) {
    current().store(lang, std::memory_order_relaxed);
}

std::vector<std::string> preferredLanguagesFromEnvironment() {
    std::vector<std::string> out;
    if (const char *language = std::getenv("LANGUAGE"); language && *language) {
        std::string all(language);
        std::size_t start = 0;
        while (start <= all.size()) {
            std::size_t end = all.find(':', start);
            if (end == std::string::npos)
                end = all.size();
            if (end > start)
                out.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        if (!out.empty())
            return out;
    }
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char *value = std::getenv(name); value && *value)
            return {value};
    }
    return out;
}

std::string t(std::string_view en, std::string_view zh) {
    return std::string(lang() == Lang::zh ? zh : en);
}

std::string or_(const std::vector<std::string> &items) {
    return join(items, t(" or ", " 或 "));
}

std::string and_(const std::vector<std::string> &items) {
    return join(items, t(" and ", " 和 "));
}

std::string quote(std::string_view text) {
    std::string out = "\u201C";
    out += text;
    out += "\u201D";
    return out;
}

} // namespace L10n
} // namespace tessaron
