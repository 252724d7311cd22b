#include "services/linux/socket_loop.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaron {

namespace {

constexpr std::uint64_t listenerId = 0;
constexpr std::uint64_t wakeId = 1;
constexpr std::uint64_t firstConnectionId = 2;
constexpr int acceptsPerEvent = 64;
// After the process ran out of descriptors, how long to leave the backlog alone before trying again.
constexpr std::chrono::milliseconds acceptPause{100};

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Only a peer running as the same user as this process is served.
bool samePeerUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == geteuid();
}

} // namespace

std::shared_ptr<SocketLoop> SocketLoop::start(int listenFd, Options options, OnRequest onRequest,
                                              std::error_code &error) {
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) {
        error = lastError();
        ::close(listenFd);
        return nullptr;
    }
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        error = lastError();
        ::close(epollFd);
        ::close(listenFd);
        return nullptr;
    }
    epoll_event listenEvent{EPOLLIN, {.u64 = listenerId}};
    epoll_event wakeEvent{EPOLLIN, {.u64 = wakeId}};
    if (epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &listenEvent) != 0 ||
        epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &wakeEvent) != 0) {
        error = lastError();
        ::close(wakeFd);
        ::close(epollFd);
        ::close(listenFd);
        return nullptr;
    }
    std::shared_ptr<SocketLoop> loop(
        new SocketLoop(listenFd, epollFd, wakeFd, options, std::move(onRequest)));
    loop->thread_ = std::thread([raw = loop.get()] { raw->run(); });
    error.clear();
    return loop;
}

SocketLoop::SocketLoop(int listenFd, int epollFd, int wakeFd, Options options, OnRequest onRequest)
    : listenFd_(listenFd), epollFd_(epollFd), wakeFd_(wakeFd), options_(options),
      onRequest_(std::move(onRequest)), nextId_(firstConnectionId) {}

SocketLoop::~SocketLoop() {
    {
        std::lock_guard lock(mutex_);
        shutdownRequested_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
    ::close(wakeFd_);
    ::close(epollFd_);
}

void SocketLoop::reply(std::uint64_t connection, std::string line) {
    {
        std::lock_guard lock(mutex_);
        replies_.emplace_back(connection, std::move(line));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void SocketLoop::closeListener() {
    std::unique_lock lock(mutex_);
    if (!listenerOpen_)
        return;
    closeListenerRequested_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    listenerClosed_.wait(lock, [this] { return !listenerOpen_; });
}

void SocketLoop::run() {
    std::array<epoll_event, 64> events{};
    for (;;) {
        if (!handleCommands())
            break;
        if (listenFd_ < 0 && connections_.empty())
            break; // stopped, and the last connection has had its reply
        const int count = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), waitMillis());
        if (count < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t id = events[i].data.u64;
            if (id == wakeId) {
                std::uint64_t drained = 0;
                [[maybe_unused]] auto got = ::read(wakeFd_, &drained, sizeof drained);
            } else if (id == listenerId) {
                if (listenFd_ >= 0)
                    acceptAll();
            } else if (auto it = connections_.find(id); it != connections_.end()) {
                if (it->second.phase == Phase::reading)
                    read(id, it->second);
                else if (it->second.phase == Phase::writing)
                    send(id, it->second);
            }
        }
        expire();
    }
    while (!connections_.empty())
        close(connections_.begin()->first);
    closeListenerNow();
}

// Takes the requests of other threads; false when the loop must end now.
bool SocketLoop::handleCommands() {
    std::vector<std::pair<std::uint64_t, std::string>> replies;
    bool closeRequested = false;
    {
        std::lock_guard lock(mutex_);
        if (shutdownRequested_)
            return false;
        replies.swap(replies_);
        closeRequested = closeListenerRequested_;
    }
    if (closeRequested)
        closeListenerNow();
    for (auto &[id, line] : replies) {
        auto it = connections_.find(id);
        if (it == connections_.end() || it->second.phase != Phase::waiting)
            continue;
        it->second.data = std::move(line);
        it->second.sent = 0;
        it->second.phase = Phase::writing;
        send(id, it->second);
    }
    return true;
}

void SocketLoop::closeListenerNow() {
    if (listenFd_ >= 0) {
        ::close(listenFd_); // also leaves the epoll set
        listenFd_ = -1;
    }
    acceptPausedUntil_.reset();
    {
        std::lock_guard lock(mutex_);
        listenerOpen_ = false;
    }
    listenerClosed_.notify_all();
}

void SocketLoop::acceptAll() {
    for (int i = 0; i < acceptsPerEvent; ++i) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseAccepting(); // otherwise the waiting connection wakes the loop again at once
            return;
        }
        if (!samePeerUser(fd)) {
            ::close(fd);
            continue;
        }
        const std::uint64_t id = nextId_++;
        Connection &c = connections_[id];
        c.fd = fd;
        watch(c, EPOLLIN, id);
        arm(id, c);
    }
}

void SocketLoop::read(std::uint64_t id, Connection &c) {
    std::array<char, 4096> chunk{};
    const std::size_t chunkSize = std::min(options_.receiveChunkBytes, chunk.size());
    for (;;) {
        const ssize_t got = ::recv(c.fd, chunk.data(), chunkSize, 0);
        if (got > 0) {
            c.data.append(chunk.data(), static_cast<std::size_t>(got));
            if (std::memchr(chunk.data(), '\n', static_cast<std::size_t>(got)) != nullptr ||
                c.data.size() >= options_.maxRequestBytes)
                return finishReading(id, c);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            arm(id, c); // the time-out counts silence, as a receive time-out on the socket would
            return;
        }
        return finishReading(id, c); // closed by the client, or an error: answer what came
    }
}

void SocketLoop::finishReading(std::uint64_t id, Connection &c) {
    unwatch(c);
    disarm(c);
    c.phase = Phase::waiting;
    std::optional<std::string> line = onRequest_(weak_from_this(), id, std::move(c.data));
    c.data.clear();
    if (line) {
        c.data = std::move(*line);
        c.sent = 0;
        c.phase = Phase::writing;
        send(id, c);
    }
}

// Sends the rest of the reply. Replies are small and nearly always leave in the first call; a client that
// does not take a large one within the time-out is dropped.
void SocketLoop::send(std::uint64_t id, Connection &c) {
    while (c.sent < c.data.size()) {
        const ssize_t put =
            ::send(c.fd, c.data.data() + c.sent, c.data.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
            c.sent += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!c.watched)
                watch(c, EPOLLOUT, id);
            if (!c.timed)
                arm(id, c);
            return;
        }
        break; // the client has gone: nothing more to do
    }
    close(id);
}

void SocketLoop::close(std::uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end())
        return;
    disarm(it->second);
    ::close(it->second.fd);
    connections_.erase(it);
    if (acceptPausedUntil_)
        resumeAccepting();
}

void SocketLoop::watch(Connection &c, std::uint32_t events, std::uint64_t id) {
    epoll_event event{events, {.u64 = id}};
    c.watched = epoll_ctl(epollFd_, EPOLL_CTL_ADD, c.fd, &event) == 0;
}

// A connection waiting for its reply is not watched at all: a hang-up would otherwise wake the loop again
// and again.
void SocketLoop::unwatch(Connection &c) {
    if (c.watched)
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
    c.watched = false;
}

void SocketLoop::arm(std::uint64_t id, Connection &c) {
    disarm(c);
    c.deadline = Clock::now() + options_.receiveTimeout;
    c.deadlineEntry = deadlines_.insert(deadlines_.end(), id);
    c.timed = true;
}

void SocketLoop::disarm(Connection &c) {
    if (c.timed)
        deadlines_.erase(c.deadlineEntry);
    c.timed = false;
}

void SocketLoop::expire() {
    const auto now = Clock::now();
    while (!deadlines_.empty()) {
        const std::uint64_t id = deadlines_.front();
        Connection &c = connections_.at(id);
        if (c.deadline > now)
            break;
        disarm(c);
        if (c.phase == Phase::reading)
            finishReading(id, c);
        else
            close(id);
    }
    if (acceptPausedUntil_ && *acceptPausedUntil_ <= now)
        resumeAccepting();
}

int SocketLoop::waitMillis() const {
    std::optional<Clock::time_point> next;
    if (!deadlines_.empty())
        next = connections_.at(deadlines_.front()).deadline;
    if (acceptPausedUntil_ && (!next || *acceptPausedUntil_ < *next))
        next = acceptPausedUntil_;
    if (!next)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

void SocketLoop::pauseAccepting() {
    epoll_event none{0, {.u64 = listenerId}};
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &none);
    acceptPausedUntil_ = Clock::now() + acceptPause;
}

void SocketLoop::resumeAccepting() {
    acceptPausedUntil_.reset();
    if (listenFd_ < 0)
        return;
    epoll_event readable{EPOLLIN, {.u64 = listenerId}};
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &readable);
}

} // namespace tessaron
