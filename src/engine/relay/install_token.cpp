#include "engine/relay/install_token.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "engine/file_read.h"

namespace tessaron::engine::relay {

namespace {

constexpr std::size_t maxTokenFileBytes = 4096;
constexpr std::size_t tokenHexDigits = 64;

// The token in lowercase when it is 64 hex digits, else empty.
std::string normalToken(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return isLowerHex(text, tokenHexDigits) ? text : std::string();
}

} // namespace

std::optional<InstallToken> readInstallToken(const std::filesystem::path &file) {
    const FileRead read = readFileSafely(file, maxTokenFileBytes);
    if (!read.ok())
        return std::nullopt;
    const auto json = nlohmann::json::parse(read.content, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto member = [&json](const char *key) {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    InstallToken token;
    token.current = normalToken(member("current"));
    if (token.current.empty())
        return std::nullopt;
    token.previous = normalToken(member("previous"));
    if (const auto it = json.find("issuedMs"); it != json.end() && it->is_number_integer())
        token.issuedMs = it->get<std::int64_t>();
    return token;
}

bool isLowerHex(std::string_view text, std::size_t digits) {
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool sameSecret(std::string_view expected, std::string_view presented) {
    unsigned char differ = expected.size() == presented.size() ? 0 : 1;
    for (std::size_t i = 0; i < presented.size(); ++i) {
        const char e = expected.empty() ? '\0' : expected[i % expected.size()];
        differ |= static_cast<unsigned char>(e ^ presented[i]);
    }
    return differ == 0 && !expected.empty();
}

} // namespace tessaron::engine::relay
