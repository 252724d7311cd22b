#pragma once

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessaron::testing {

// A blocking Unix-domain stream client for tests. Every wait is bounded so a server that never answers
// fails the test instead of hanging it.
class UnixSocketClient {
  public:
    UnixSocketClient() = default;
    UnixSocketClient(const UnixSocketClient &) = delete;
    UnixSocketClient &operator=(const UnixSocketClient &) = delete;
    ~UnixSocketClient() { close(); }

    // Connects to `path`; false with errno kept in `error()` when it cannot.
    bool connect(const std::string &path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            error_ = errno;
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            error_ = errno;
            close();
            return false;
        }
        return true;
    }

    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t put = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                error_ = errno;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(put));
        }
        return true;
    }

    void closeWriting() { ::shutdown(fd_, SHUT_WR); }

    // Everything the server sends until it closes the connection; nothing when `limit` passes first.
    std::optional<std::string> readToEnd(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got > 0) {
                received.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            return received; // closed (a reset after the reply counts as closed too)
        }
    }

    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd() const { return fd_; }
    int error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
};

// One whole exchange: connect, write, read until the server closes. Nothing when any step fails.
inline std::optional<std::string> exchange(const std::string &path, std::string_view request,
                                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    UnixSocketClient client;
    if (!client.connect(path) || !client.write(request))
        return std::nullopt;
    return client.readToEnd(limit);
}

// Waits for a future while the calling (main) thread keeps serving its event loop, so handlers queued to
// it can run. False when `limit` passes first.
template <typename T>
bool waitServingEvents(const std::future<T> &future,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    QDeadlineTimer deadline(limit);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Serves the event loop until `done()` holds or `limit` passes; returns `done()`.
template <typename Predicate>
bool serveEventsUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

} // namespace tessaron::testing
