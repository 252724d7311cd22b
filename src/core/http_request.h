#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaron {

// A prepared HTTP request as plain data, so that the documents the app sends can be built and checked
// without a network stack. The services layer turns it into a real request.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Header names as they go on the wire, in order.
    std::vector<std::pair<std::string, std::string>> headers;
    // Absent: the request goes out without a body.
    std::optional<std::string> body;
    std::chrono::milliseconds timeout{15000};
    // Ignore any locally cached data and always reload.
    bool reloadIgnoringCache = false;

    // The value of the first header with this name (ASCII case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
};

} // namespace tessaron
