#pragma once

// ~/.tessaron/install-token (0600 in the 0700 folder): {"current":"<64 hex>","previous":"<64 hex or
// empty>","issuedMs":n}. The relay accepts the plugin with the current token, and with the previous one
// as outdated.

#include <cstdint>
#include <optional>
#include <string>

namespace tessaron::engine {

struct InstallToken {
    std::string current;
    std::string previous;
    std::int64_t issuedMs = 0;
};

// Nothing when the file is missing or not a token file of ours.
std::optional<InstallToken> readInstallToken();

// A fresh token of 256 random bits; the current one of `old`, if any, becomes the previous one.
InstallToken freshToken(const std::optional<InstallToken> &old);

// Replaces the file atomically, mode 0600. The folder must exist. Throws std::system_error.
void writeInstallToken(const InstallToken &token);

} // namespace tessaron::engine
