#pragma once

// The plugin's install token as `setup` keeps it in ~/.tessaron/install-token, and the check of the
// token a plugin presents: constant-time, against the current token and the one before it.

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaron::engine::relay {

enum class TokenMatch { none, current, previous };

struct InstallTokens {
    std::string current;  // 64 hex digits, or empty when the file is missing or unreadable
    std::string previous; // 64 hex digits or empty

    static InstallTokens read(const std::filesystem::path &file);
    TokenMatch match(std::string_view presented) const;
};

// True when both are equal; the time taken depends only on the length of `presented`.
bool sameSecret(std::string_view expected, std::string_view presented);

} // namespace tessaron::engine::relay
