#pragma once

// One request to the running Tessaron app over its command socket (~/.tessaron/app.sock, or
// $TESSARON_SOCKET): one JSON line out, one JSON line back.

#include <chrono>
#include <optional>
#include <string>

namespace tessaron::engine {

struct AppReply {
    bool reached = false; // false: no app listens
    std::string line;     // the reply line, without its line feed (empty when none came in time)
    bool ok = false;      // the reply says "ok": true
};

// Opening the plugin can take the app up to 12 s (it waits for Figma's menu); the default leaves room.
AppReply askApp(const std::string &command, std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace tessaron::engine
