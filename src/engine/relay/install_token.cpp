#include "engine/relay/install_token.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace tessaron::engine::relay {

namespace {

bool wellFormed(const std::string &token) {
    if (token.size() != 64)
        return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

} // namespace

InstallTokens InstallTokens::read(const std::filesystem::path &file) {
    InstallTokens tokens;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return tokens;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto j = nlohmann::json::parse(text.substr(0, 4096), nullptr, false);
    if (!j.is_object())
        return tokens;
    const auto member = [&j](const char *key) {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (const auto c = member("current"); wellFormed(c))
        tokens.current = c;
    if (const auto p = member("previous"); wellFormed(p))
        tokens.previous = p;
    return tokens;
}

bool sameSecret(std::string_view expected, std::string_view presented) {
    unsigned char differ = expected.size() == presented.size() ? 0 : 1;
    for (std::size_t i = 0; i < presented.size(); ++i) {
        const char e = expected.empty() ? '\0' : expected[i % expected.size()];
        differ |= static_cast<unsigned char>(e ^ presented[i]);
    }
    return differ == 0 && !expected.empty();
}

TokenMatch InstallTokens::match(std::string_view presented) const {
    // Both are compared every time, so the answer's timing tells nothing about which one matched.
    const bool isCurrent = sameSecret(current, presented);
    const bool isPrevious = sameSecret(previous, presented);
    if (isCurrent)
        return TokenMatch::current;
    if (isPrevious)
        return TokenMatch::previous;
    return TokenMatch::none;
}

} // namespace tessaron::engine::relay
