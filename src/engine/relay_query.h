#pragma once

// Asks the running relay for its snapshot over ~/.tessaron/relay.sock (see relay_protocol.h): one hello
// line, one query line, one snapshot line back, all within a short time-out.

#include <chrono>
#include <filesystem>
#include <optional>

#include "engine/relay_protocol.h"

namespace tessaron::engine {

struct RelayAnswer {
    enum class Result {
        notRunning, // no socket file, or nobody listens on it
        noAnswer,   // something listens but did not answer in time, or answered nonsense
        snapshot,
    };
    Result result = Result::notRunning;
    RelaySnapshot snapshot;
};

inline constexpr std::chrono::milliseconds relayQueryTimeout{500};

RelayAnswer queryRelay(const std::filesystem::path &socket,
                       std::chrono::milliseconds timeout = relayQueryTimeout);

} // namespace tessaron::engine
