#include "engine/relay/plugin_handshake.h"

#include <set>

#include <gtest/gtest.h>

#include "engine/plugin_wire.h"

namespace tessaron::engine::relay {
namespace {

const InstallToken both{std::string(64, '1'), std::string(64, '2'), 0};
const std::string panelNonce(64, 'a');
constexpr int port = 38452;

TEST(PluginHandshake, ProofIsHmacSha256UnderTheTokensBytes) {
    // Known answers, computed apart from this code (Python's hmac module).
    const std::string token = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    EXPECT_EQ(handshakeProof("relay", token, 38451, std::string(64, 'a'), std::string(64, 'b')),
              "697c08e09d8fd3ff20cfc8f3adee31f6ec6acb3542cf1b9f2adfeea0960b4906");
    EXPECT_EQ(handshakeProof("panel", token, 38451, std::string(64, 'a'), std::string(64, 'b')),
              "8b6f7cc30fe216e5cc02171df4f535ca28215ee18758b086b901323f63ee77c9");
}

TEST(PluginHandshake, TheRelayOffersOneProofPerTokenItAccepts) {
    const PluginHandshake h(both, port, panelNonce);
    EXPECT_TRUE(isLowerHex(h.relayNonce(), 2 * wire::nonceBytes));
    ASSERT_EQ(h.relayProofs().size(), 2u);
    EXPECT_EQ(h.relayProofs()[0], handshakeProof("relay", both.current, port, panelNonce, h.relayNonce()));
    EXPECT_EQ(h.relayProofs()[1], handshakeProof("relay", both.previous, port, panelNonce, h.relayNonce()));

    const PluginHandshake single({both.current, "", 0}, port, panelNonce);
    ASSERT_EQ(single.relayProofs().size(), 1u);
    EXPECT_EQ(single.check(""), ProofMatch::none);
}

TEST(PluginHandshake, EveryHandshakeHasAFreshRelayNonce) {
    std::set<std::string> nonces;
    for (int i = 0; i < 50; ++i)
        nonces.insert(PluginHandshake(both, port, panelNonce).relayNonce());
    EXPECT_EQ(nonces.size(), 50u);
}

TEST(PluginHandshake, OnlyAPanelProofForThisPortAndTheseNoncesHolds) {
    const PluginHandshake h(both, port, panelNonce);
    const std::string &relayNonce = h.relayNonce();
    const std::string stranger(64, '3');
    struct Case {
        const char *name;
        std::string proof;
        ProofMatch match;
    } cases[] = {
        {"current token", handshakeProof("panel", both.current, port, panelNonce, relayNonce),
         ProofMatch::current},
        {"previous token", handshakeProof("panel", both.previous, port, panelNonce, relayNonce),
         ProofMatch::previous},
        {"another token", handshakeProof("panel", stranger, port, panelNonce, relayNonce), ProofMatch::none},
        {"another port", handshakeProof("panel", both.current, port + 1, panelNonce, relayNonce),
         ProofMatch::none},
        {"another relay nonce", handshakeProof("panel", both.current, port, panelNonce, std::string(64, 'f')),
         ProofMatch::none},
        {"another panel nonce", handshakeProof("panel", both.current, port, std::string(64, 'e'), relayNonce),
         ProofMatch::none},
        {"the relay's own proof sent back", h.relayProofs()[0], ProofMatch::none},
        {"the token itself", both.current, ProofMatch::none},
        {"empty", "", ProofMatch::none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(h.check(c.proof), c.match) << c.name;
}

} // namespace
} // namespace tessaron::engine::relay
