#include "engine/relay_query.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include <nlohmann/json.hpp>

namespace tessaron::engine {

namespace {

using Clock = std::chrono::steady_clock;

// Bounded on both ends: a relay gone mad cannot make status hold megabytes.
constexpr std::size_t maxSnapshotBytes = 4u << 20;

int millisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, millisLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR));
    }
}

} // namespace

RelayQuery::RelayQuery(const std::filesystem::path &path, std::chrono::milliseconds timeout)
    : deadline_(Clock::now() + timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);

    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int fd = socket.get();
    if (fd < 0)
        return;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) {
            return; // ENOENT, ECONNREFUSED: not running
        }
        if (!waitFor(fd, POLLOUT, deadline_)) {
            failed_ = RelayAnswer::Result::noAnswer;
            return;
        }
    }
    const std::string request = "{\"type\":\"hello\",\"role\":\"query\"}\n{\"type\":\"query\"}\n";
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, deadline_))
            continue;
        if (!(n < 0 && errno == ECONNREFUSED))
            failed_ = RelayAnswer::Result::noAnswer;
        return;
    }
    fd_ = std::move(socket);
}

RelayAnswer RelayQuery::answer() {
    RelayAnswer answer;
    if (fd_.get() < 0) {
        answer.result = failed_;
        return answer;
    }
    const UniqueFd connection = std::move(fd_);
    const int fd = connection.get();
    answer.result = RelayAnswer::Result::noAnswer;
    std::string line;
    char buffer[16384];
    for (;;) {
        const auto newline = line.find('\n');
        if (newline != std::string::npos) {
            line.resize(newline);
            break;
        }
        if (line.size() > maxSnapshotBytes || !waitFor(fd, POLLIN, deadline_))
            return answer;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break; // closed: what came may still be a whole line without its line feed
        line.append(buffer, std::size_t(n));
    }
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (auto snapshot = snapshotFromJson(json)) {
        answer.result = RelayAnswer::Result::snapshot;
        answer.snapshot = std::move(*snapshot);
    }
    return answer;
}

RelayAnswer queryRelay(const std::filesystem::path &path, std::chrono::milliseconds timeout) {
    return RelayQuery(path, timeout).answer();
}

} // namespace tessaron::engine
