#pragma once

// Issuing the install token (~/.tessaron/install-token; its format and its one reader are in
// relay/install_token.h). The relay accepts a plugin that proves the current token, and one that proves
// the previous one as outdated.

#include <optional>

#include "engine/relay/install_token.h"

namespace tessaron::engine {

using relay::InstallToken;

// The token file at its usual place, through the one reader.
std::optional<InstallToken> readInstallToken();

// A fresh token of 256 random bits; the current one of `old`, if any, becomes the previous one.
InstallToken freshToken(const std::optional<InstallToken> &old);

// Replaces the file atomically, mode 0600. The folder must exist. Throws std::system_error.
void writeInstallToken(const InstallToken &token);

} // namespace tessaron::engine
