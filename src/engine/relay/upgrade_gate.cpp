#include "engine/relay/upgrade_gate.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace tessaron::engine::relay {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool hostAllowed(std::string_view host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix)
        return false;
    const auto name = host.substr(0, host.size() - suffix.size());
    return equalsNoCase(name, "localhost") || name == "127.0.0.1" || name == "[::1]";
}

} // namespace

UpgradeVerdict checkUpgrade(std::string_view bytes, int port) {
    const auto end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return bytes.size() >= maxUpgradeHeadBytes ? UpgradeVerdict::malformed : UpgradeVerdict::incomplete;
    if (end + 4 > maxUpgradeHeadBytes)
        return UpgradeVerdict::malformed;
    std::string_view head = bytes.substr(0, end);
    const auto firstEnd = head.find("\r\n");
    const auto requestLine = head.substr(0, firstEnd);
    if (!requestLine.starts_with("GET ") || !requestLine.ends_with(" HTTP/1.1"))
        return UpgradeVerdict::malformed;
    std::optional<std::string_view> origin, host;
    int origins = 0, hosts = 0;
    std::string_view rest =
        firstEnd == std::string_view::npos ? std::string_view() : head.substr(firstEnd + 2);
    while (!rest.empty()) {
        const auto lineEnd = rest.find("\r\n");
        const auto line = rest.substr(0, lineEnd);
        rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return UpgradeVerdict::malformed;
        const auto name = line.substr(0, colon);
        const auto value = trim(line.substr(colon + 1));
        if (equalsNoCase(name, "Origin") || equalsNoCase(name, "Sec-WebSocket-Origin")) {
            origin = value;
            ++origins;
        } else if (equalsNoCase(name, "Host")) {
            host = value;
            ++hosts;
        }
    }
    if (hosts != 1 || !hostAllowed(*host, port))
        return UpgradeVerdict::badHost;
    if (origins != 1 || *origin != "null")
        return UpgradeVerdict::badOrigin;
    return UpgradeVerdict::pass;
}

} // namespace tessaron::engine::relay
