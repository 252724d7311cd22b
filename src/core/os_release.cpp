#include "core/os_release.h"

#include <charconv>
#include <limits>

namespace tessaron::OsRelease {
namespace {

std::string_view trimmed(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> unquoted(std::string_view value) {
    if (value.empty())
        return std::string();
    char quote = value.front();
    if (quote != '"' && quote != '\'')
        return std::string(value);
    if (value.size() < 2 || value.back() != quote)
        return std::nullopt;
    value = value.substr(1, value.size() - 2);
    if (quote == '\'')
        return std::string(value);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

} // namespace

std::optional<std::string> field(std::string_view osReleaseText, std::string_view key) {
    std::optional<std::string> found;
    while (!osReleaseText.empty()) {
        std::size_t end = osReleaseText.find('\n');
        std::string_view line = trimmed(osReleaseText.substr(0, end));
        osReleaseText.remove_prefix(end == std::string_view::npos ? osReleaseText.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != key)
            continue;
        // A later assignment wins, as when the file is sourced by a shell.
        if (auto value = unquoted(trimmed(line.substr(equals + 1))))
            found = std::move(value);
    }
    return found;
}

std::optional<int> leadingNumber(std::string_view text) {
    text = trimmed(text);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0)
        return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
    if (error != std::errc() || end != text.data() + digits)
        return std::nullopt;
    return value;
}

int osMajor(std::string_view osReleaseText, std::string_view kernelRelease) {
    if (auto versionID = field(osReleaseText, "VERSION_ID"))
        if (auto major = leadingNumber(*versionID))
            return *major;
    return leadingNumber(kernelRelease).value_or(0);
}

std::string versionText(std::string_view osReleaseText, std::string_view unameText) {
    auto pretty = field(osReleaseText, "PRETTY_NAME");
    if (pretty && !trimmed(*pretty).empty())
        return *pretty;
    return std::string(unameText);
}

} // namespace tessaron::OsRelease
