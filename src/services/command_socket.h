#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/un.h>
#include <system_error>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

namespace tessaron {

class SocketLoop;

// The local command socket: a Unix-domain stream socket where a client writes one JSON request line and
// reads one JSON reply line, after which the server closes the connection.
//
// The socket knows no commands: it checks the request (the rules are in core/command_request.h) and hands the
// "cmd" string to the handler. One thread of the socket's own accepts and reads every connection without ever
// waiting on one client. The handler is called on the thread that constructed the socket (the main thread in
// the application) through a queued invocation (one for all the commands that came in while that thread was
// busy), and its reply goes out from there with one non-blocking send
// (the socket's thread finishes a reply too large for that). Only peers running as the same user as this
// process are answered.
class CommandSocket {
  public:
    // Answers one command with a reply object. Runs on the constructing thread and may take its time.
    using Handler = std::function<QCoro::Task<nlohmann::json>(QString command)>;

    static constexpr std::size_t maxPathBytes = sizeof(sockaddr_un::sun_path); // path and its zero byte
    static constexpr std::size_t maxRequestBytes = 16384;
    static constexpr std::size_t receiveChunkBytes = 1024;
    static constexpr int backlog = 8;
    static constexpr std::chrono::milliseconds defaultReceiveTimeout{5000};

    // "~/.tessaron/app.sock".
    static QString defaultPath();

    // Touches nothing on disk.
    CommandSocket(QString path, Handler handler);
    // Closes what is still open; leaves the socket file where it is (stop() removes it).
    ~CommandSocket();
    CommandSocket(const CommandSocket &) = delete;
    CommandSocket &operator=(const CommandSocket &) = delete;

    const QString &path() const { return path_; }
    // The listening descriptor, -1 while not listening.
    int fd() const { return fd_; }

    // How long a connection may stay silent before what it sent so far is answered. Set before start().
    void setReceiveTimeout(std::chrono::milliseconds timeout) { receiveTimeout_ = timeout; }

    // Creates the folder (0700), replaces a stale file, binds, sets 0600 and listens. A socket that
    // answers at the path belongs to another running copy (a second login with the same home): it is
    // left alone and start() fails with EADDRINUSE. On failure nothing listens and the error carries the
    // errno value (generic, that is POSIX, category).
    std::error_code start();
    // Stops listening and removes the socket file when it is still the one start() made; when start()
    // never succeeded, removes a stale file (one nobody answers at). Connections already accepted still
    // get their replies.
    void stop();

  private:
    // A command read on the loop thread, waiting for the handler's thread.
    struct Queued {
        std::string command;
        std::weak_ptr<SocketLoop> loop;
        std::uint64_t connection;
    };

    std::optional<std::string> dispatch(std::weak_ptr<SocketLoop> loop, std::uint64_t connection,
                                        std::string request);
    void answerQueued();

    QString path_;
    Handler handler_;
    int fd_ = -1;
    std::chrono::milliseconds receiveTimeout_ = defaultReceiveTimeout;
    // Device and inode of the socket file this object bound, while it listens.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> boundFile_;
    // Lives on the constructing thread; queued handler calls are posted to it.
    std::unique_ptr<QObject> context_;
    std::mutex queueMutex_;
    std::vector<Queued> queue_; // filled by the loop thread, emptied by a call posted to context_
    std::shared_ptr<SocketLoop> loop_;
    std::vector<std::shared_ptr<SocketLoop>> stopped_;
};

} // namespace tessaron
