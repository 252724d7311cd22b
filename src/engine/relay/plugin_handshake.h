#pragma once

// The relay's half of the plugin handshake (plugin_wire.h): a fresh nonce, its proofs for the panel, and
// the check of the panel's proof. Made when the panel's hello arrives, from the install token as the file
// holds it then, bound to the port the relay listens on.

#include <string>
#include <string_view>
#include <vector>

#include "engine/relay/install_token.h"

namespace tessaron::engine::relay {

enum class ProofMatch { none, current, previous };

// Lowercase hex of HMAC-SHA256 under the 32 bytes `token` spells, over side|port|panelNonce|relayNonce.
std::string handshakeProof(std::string_view side, std::string_view token, int port,
                           std::string_view panelNonce, std::string_view relayNonce);

class PluginHandshake {
  public:
    // `panelNonce` must be a well-formed nonce (isLowerHex, 2 * wire::nonceBytes digits).
    PluginHandshake(const InstallToken &token, int port, std::string_view panelNonce);

    const std::string &relayNonce() const { return relayNonce_; }
    // The current token's proof, then the previous one's when there is one.
    const std::vector<std::string> &relayProofs() const { return relayProofs_; }
    // Which token the panel's proof was made with, at this port for these nonces. Both are compared every
    // time, in constant time, so the answer's timing tells nothing about which one (if any) matched.
    ProofMatch check(std::string_view panelProof) const;

  private:
    std::string relayNonce_;
    std::vector<std::string> relayProofs_;
    std::string panelCurrent_;
    std::string panelPrevious_;
};

} // namespace tessaron::engine::relay
