// Our own epoll loop rather than Qt's QLocalServer: at 100 clients at once, each with a new connection
// per request, the command socket answers 0.83x the rate of a bare epoll server that answers the line
// itself, while QLocalServer on an event-loop thread, with no JSON and no hop to another thread, answers
// 0.46x, and its slowest 1% of round trips take 7.4x the floor's (bench/command_socket_bench with
// KINDS="socket qt", December 2026).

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
    static const uid_t self = geteuid(); // the app never changes its user; one system call less a request
    return peer.uid == self;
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
    int fd = -1;
    {
        // Only the table is locked: the send and the close below would otherwise hold up the loop's own
        // use of it (each request coming in) for two system calls.
        std::lock_guard lock(mutex_);
        const auto it = waiting_.find(connection);
        if (it == waiting_.end())
            return;
        fd = it->second;
        waiting_.erase(it);
        ++sending_; // still counts as waiting, so the loop does not end under it
    }
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t put = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
            sent += static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            std::lock_guard lock(mutex_);
            handedBack_.emplace_back(fd, line.substr(sent));
            --sending_;
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
            return;
        } else {
            break; // the client has gone
        }
    }
    ::close(fd);
    --sending_;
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
        if (listenFd_ < 0 && connections_.empty() && nothingWaiting())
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
                else
                    send(id, it->second);
            }
        }
        expire();
    }
    while (!connections_.empty())
        close(connections_.begin()->first);
    {
        std::lock_guard lock(mutex_);
        for (const auto &[id, fd] : waiting_)
            ::close(fd);
        waiting_.clear();
        for (const auto &[fd, rest] : handedBack_)
            ::close(fd);
        handedBack_.clear();
    }
    closeListenerNow();
}

bool SocketLoop::nothingWaiting() {
    std::lock_guard lock(mutex_);
    return waiting_.empty() && handedBack_.empty() && sending_ == 0;
}

// Takes the requests of other threads; false when the loop must end now.
bool SocketLoop::handleCommands() {
    std::vector<std::pair<int, std::string>> handedBack;
    bool closeRequested = false;
    {
        std::lock_guard lock(mutex_);
        if (shutdownRequested_)
            return false;
        handedBack.swap(handedBack_);
        closeRequested = closeListenerRequested_;
    }
    if (closeRequested)
        closeListenerNow();
    for (auto &[fd, rest] : handedBack)
        adopt(fd, std::move(rest));
    return true;
}

// Takes back a connection whose reply did not leave in one call.
void SocketLoop::adopt(int fd, std::string rest) {
    const std::uint64_t id = nextId_++;
    Connection &c = connections_[id];
    c.fd = fd;
    c.phase = Phase::writing;
    c.data = std::move(rest);
    send(id, c);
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
        // Clients write at once: the request is often there already, and such a connection never joins
        // the epoll set nor the deadlines.
        read(id, c);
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
            if (!c.watched)
                watch(c, EPOLLIN, id);
            arm(id, c); // the time-out counts silence, as a receive time-out on the socket would
            return;
        }
        return finishReading(id, c); // closed by the client, or an error: answer what came
    }
}

void SocketLoop::finishReading(std::uint64_t id, Connection &c) {
    unwatch(c); // a hang-up would otherwise wake the loop again and again
    disarm(c);
    const int fd = c.fd;
    std::string request = std::move(c.data);
    connections_.erase(id);
    {
        // In the table before the request goes out, so a quick reply finds it.
        std::lock_guard lock(mutex_);
        waiting_.emplace(id, fd);
    }
    if (std::optional<std::string> line = onRequest_(weak_from_this(), id, std::move(request)))
        reply(id, std::move(*line));
}

// Sends the rest of a reply handed back; a client that does not take it within the time-out is dropped.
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
