#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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
// The socket knows no commands: it checks the request and hands the "cmd" string to the handler. The
// handler is called on the thread that constructed the socket (the main thread in the application) through
// a queued invocation; the reply it yields is written back from the socket's own thread. Only peers running
// as the same user as this process are answered.
class CommandSocket {
  public:
    // Answers one command with a reply object. Runs on the constructing thread and may take its time.
    using Handler = std::function<QCoro::Task<nlohmann::json>(QString command)>;
    // The same, synchronous; used where no event loop takes part (the request rules on their own).
    using SyncHandler = std::function<nlohmann::json(const std::string &command)>;

    static constexpr std::size_t maxPathBytes = 104; // path plus its terminating zero byte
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

    // Creates the folder (0700), replaces a stale file, binds, sets 0600 and listens. On failure nothing
    // listens and the error carries the errno value (generic, that is POSIX, category).
    std::error_code start();
    // Stops listening and removes the socket file, also when start() never ran or failed. Connections
    // already accepted still get their replies.
    void stop();

    // --- The request rules, usable without a socket ---

    // The "cmd" of a request buffer: its first non-empty line must be a JSON object whose "cmd" is a
    // string. Nothing when the request is bad.
    static std::optional<std::string> command(std::string_view request);
    // {"ok":false,"outcome":"bad-request","message":"Expected {\"cmd\":\"open-plugin\"}."}
    static nlohmann::json badRequestReply();
    // The reply as one compact JSON line ending in a line feed; "{\"ok\":false}\n" when the reply is not
    // an object that can be written as JSON (ill-formed UTF-8, a number that is not finite).
    static std::string replyLine(const nlohmann::json &reply);
    // The whole path from request bytes to reply line, with a synchronous handler.
    static std::string replyLineFor(std::string_view request, const SyncHandler &handler);

  private:
    std::optional<std::string> dispatch(std::weak_ptr<SocketLoop> loop, std::uint64_t connection,
                                        std::string request);

    QString path_;
    Handler handler_;
    int fd_ = -1;
    std::chrono::milliseconds receiveTimeout_ = defaultReceiveTimeout;
    // Lives on the constructing thread; queued handler calls are posted to it.
    std::unique_ptr<QObject> context_;
    std::shared_ptr<SocketLoop> loop_;
    std::vector<std::shared_ptr<SocketLoop>> stopped_;
};

} // namespace tessaron
