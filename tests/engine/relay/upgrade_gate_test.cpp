#include "engine/relay/upgrade_gate.h"

#include <string>

#include <gtest/gtest.h>

namespace tessaron::engine::relay {
namespace {

std::string request(const std::string &headers) {
    return "GET / HTTP/1.1\r\n" + headers +
           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

TEST(UpgradeGate, OnlyTheNullOriginAtALoopbackNameAndOurPortPasses) {
    struct Case {
        const char *what;
        std::string head;
        UpgradeVerdict verdict;
    };
    const Case cases[] = {
        {"localhost", request("Host: localhost:38451\r\nOrigin: null\r\n"), UpgradeVerdict::pass},
        {"header names in any case", request("host: LOCALHOST:38451\r\norigin:  null \r\n"),
         UpgradeVerdict::pass},
        {"127.0.0.1", request("Host: 127.0.0.1:38451\r\nOrigin: null\r\n"), UpgradeVerdict::pass},
        {"[::1]", request("Host: [::1]:38451\r\nOrigin: null\r\n"), UpgradeVerdict::pass},
        {"a web page", request("Host: localhost:38451\r\nOrigin: https://example.com\r\n"),
         UpgradeVerdict::badOrigin},
        {"Origin in another case", request("Host: localhost:38451\r\nOrigin: NULL\r\n"),
         UpgradeVerdict::badOrigin},
        {"no Origin", request("Host: localhost:38451\r\n"), UpgradeVerdict::badOrigin},
        {"two Origins", request("Host: localhost:38451\r\nOrigin: null\r\nOrigin: https://example.com\r\n"),
         UpgradeVerdict::badOrigin},
        {"a rebound name", request("Host: attacker.example:38451\r\nOrigin: null\r\n"),
         UpgradeVerdict::badHost},
        {"a name ending like ours", request("Host: evil-localhost:38451\r\nOrigin: null\r\n"),
         UpgradeVerdict::badHost},
        {"another port", request("Host: localhost:38452\r\nOrigin: null\r\n"), UpgradeVerdict::badHost},
        {"no port", request("Host: localhost\r\nOrigin: null\r\n"), UpgradeVerdict::badHost},
        {"no Host", request("Origin: null\r\n"), UpgradeVerdict::badHost},
        {"two Hosts", request("Host: localhost:38451\r\nHost: evil.example:38451\r\nOrigin: null\r\n"),
         UpgradeVerdict::badHost},
        {"not a GET", "POST / HTTP/1.1\r\nHost: localhost:38451\r\nOrigin: null\r\n\r\n",
         UpgradeVerdict::malformed},
        {"a header line without a colon", request("Host: localhost:38451\r\nOrigin: null\r\nnonsense\r\n"),
         UpgradeVerdict::malformed},
        {"not finished yet", "GET / HTTP/1.1\r\nHost: localhost:38451\r\n", UpgradeVerdict::incomplete},
        {"too long to finish", "GET / HTTP/1.1\r\nX: " + std::string(maxUpgradeHeadBytes, 'a'),
         UpgradeVerdict::malformed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(checkUpgrade(c.head, 38451), c.verdict) << c.what;
}

} // namespace
} // namespace tessaron::engine::relay
