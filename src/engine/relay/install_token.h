#pragma once

// The plugin's install token as `setup` keeps it in ~/.tessaron/install-token (0600 in the 0700 folder):
// {"current":"<64 hex>","previous":"<64 hex or empty>","issuedMs":n}. The one reader of that file, for the
// relay (which re-reads it on every plugin handshake) and for the engine's commands alike; free of Qt, as
// `tessaron` itself must stay.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::engine::relay {

struct InstallToken {
    std::string current;  // 64 lowercase hex digits
    std::string previous; // 64 lowercase hex digits, or empty
    std::int64_t issuedMs = 0;
};

// Nothing when the file is missing, is no regular file, is unreadable or is not a token file of ours (its
// current token not 64 hex digits). A malformed previous token reads as none.
std::optional<InstallToken> readInstallToken(const std::filesystem::path &file);

// True when `text` is exactly `digits` hex digits, lowercase only.
bool isLowerHex(std::string_view text, std::size_t digits);

// True when both are equal and not empty; the time taken depends only on the length of `presented`.
bool sameSecret(std::string_view expected, std::string_view presented);

} // namespace tessaron::engine::relay
