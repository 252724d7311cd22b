#pragma once

// Decides on a plugin's WebSocket upgrade request before the relay answers it: only the plugin's
// iframe (Origin "null") reaching us by a loopback name at our own port passes, so no web page and no
// DNS-rebound name gets through. Everything else is answered with HTTP 403 and closed.

#include <cstddef>
#include <string_view>

namespace tessaron::engine::relay {

inline constexpr std::size_t maxUpgradeHeadBytes = 8192;

enum class UpgradeVerdict {
    incomplete, // the request's head has not fully arrived yet
    pass,
    badOrigin,
    badHost,
    malformed, // not an HTTP GET, or a head longer than maxUpgradeHeadBytes
};

// `bytes` is what arrived so far; `port` the port the connection came in on.
UpgradeVerdict checkUpgrade(std::string_view bytes, int port);

// The whole HTTP answer for a refused request.
inline constexpr std::string_view forbiddenResponse =
    "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

} // namespace tessaron::engine::relay
