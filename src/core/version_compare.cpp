#include "core/version_compare.h"

#include <charconv>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaron::VersionCompare {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::int64_t> number(std::string_view piece) {
    if (piece.empty())
        return std::nullopt;
    for (char c : piece)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Version> parse(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V'))
        text.remove_prefix(1);

    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        std::size_t dot = text.find('.', start);
        pieces.push_back(
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (pieces.empty() || pieces.size() > 3)
        return std::nullopt;

    Version version{0, 0, 0};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto value = number(pieces[i]);
        if (!value)
            return std::nullopt;
        version[i] = *value;
    }
    return version;
}

bool isNewer(std::string_view version, std::string_view than) {
    auto a = parse(version);
    auto b = parse(than);
    return a && b && *a > *b;
}

std::optional<std::string> newerReleaseTag(std::string_view releaseJson, std::string_view running) {
    auto reply = nlohmann::json::parse(releaseJson, nullptr, false);
    if (reply.is_discarded() || !reply.is_object())
        return std::nullopt;
    auto tag = reply.find("tag_name");
    if (tag == reply.end() || !tag->is_string())
        return std::nullopt;
    const auto &text = tag->get_ref<const std::string &>();
    if (!isNewer(text, running))
        return std::nullopt;
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V'))
        return text.substr(1);
    return text;
}

} // namespace tessaron::VersionCompare
