#pragma once

// Asks the running relay for its snapshot over ~/.tessaron/relay.sock (see relay_protocol.h): one hello
// line, one query line, one snapshot line back, all within a short time-out.

#include <chrono>
#include <filesystem>
#include <optional>

#include "core/unique_fd.h"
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

// The same question asked now and its answer collected later, so the relay works on it while the caller
// does something else. The time-out runs from the question.
class RelayQuery {
  public:
    explicit RelayQuery(const std::filesystem::path &socket,
                        std::chrono::milliseconds timeout = relayQueryTimeout);
    RelayQuery(const RelayQuery &) = delete;
    RelayQuery &operator=(const RelayQuery &) = delete;

    // Waits for the answer until the time-out; once only.
    RelayAnswer answer();

  private:
    UniqueFd fd_; // the connection once the question is out
    std::chrono::steady_clock::time_point deadline_;
    RelayAnswer::Result failed_ = RelayAnswer::Result::notRunning; // when there is no connection
};

} // namespace tessaron::engine
