#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessaron {

// One thread with one epoll set that accepts connections on a listening socket, reads each request (up to a
// line feed or the size cap, bounded by a time-out of silence) and hands it on. Nothing in the loop ever
// waits on a single client.
//
// While its reply is being worked out a connection belongs to no thread: it sits in a locked table. The
// thread that gives the reply sends it there and then with one non-blocking call, which saves the loop a
// wake-up per request (measured: this is what keeps the round trip near a bare server's); only a reply
// that does not fit the socket buffer is handed back to the loop to finish.
class SocketLoop : public std::enable_shared_from_this<SocketLoop> {
  public:
    struct Options {
        std::chrono::milliseconds receiveTimeout;
        std::size_t maxRequestBytes;
        std::size_t receiveChunkBytes;
    };
    // Runs on the loop thread once a request is complete. A returned line is sent at once; otherwise the
    // reply comes later through reply().
    using OnRequest = std::function<std::optional<std::string>(
        std::weak_ptr<SocketLoop> loop, std::uint64_t connection, std::string request)>;

    // Takes over the listening descriptor (closed by the loop in every case) and starts the thread.
    static std::shared_ptr<SocketLoop> start(int listenFd, Options options, OnRequest onRequest,
                                             std::error_code &error);
    // Closes every connection still open and joins the thread.
    ~SocketLoop();
    SocketLoop(const SocketLoop &) = delete;
    SocketLoop &operator=(const SocketLoop &) = delete;

    // From any thread: send this line to the connection and close it. Ignored when it is gone. Never blocks
    // on the client.
    void reply(std::uint64_t connection, std::string line);
    // Stops accepting and closes the listening descriptor before returning. Accepted connections are still
    // answered; the thread ends once the last of them is closed.
    void closeListener();

  private:
    enum class Phase { reading, writing };
    struct Connection {
        int fd = -1;
        Phase phase = Phase::reading;
        std::string data; // the request while reading, the reply while writing
        std::size_t sent = 0;
        bool watched = false;
        bool timed = false;
        std::chrono::steady_clock::time_point deadline;
        std::list<std::uint64_t>::iterator deadlineEntry;
    };
    using Clock = std::chrono::steady_clock;

    SocketLoop(int listenFd, int epollFd, int wakeFd, Options options, OnRequest onRequest);
    void run();
    bool handleCommands();
    bool nothingWaiting();
    void adopt(int fd, std::string rest);
    void acceptAll();
    void read(std::uint64_t id, Connection &c);
    void finishReading(std::uint64_t id, Connection &c);
    void send(std::uint64_t id, Connection &c);
    void close(std::uint64_t id);
    void watch(Connection &c, std::uint32_t events, std::uint64_t id);
    void unwatch(Connection &c);
    void arm(std::uint64_t id, Connection &c);
    void disarm(Connection &c);
    void expire();
    int waitMillis() const;
    void pauseAccepting();
    void resumeAccepting();
    void closeListenerNow();

    int listenFd_;
    int epollFd_;
    int wakeFd_;
    Options options_;
    OnRequest onRequest_;
    std::uint64_t nextId_;
    std::unordered_map<std::uint64_t, Connection> connections_;
    std::list<std::uint64_t> deadlines_; // soonest first: every deadline is now + the same time-out
    std::optional<Clock::time_point> acceptPausedUntil_;

    std::mutex mutex_;
    std::condition_variable listenerClosed_;
    // Connections waiting for their reply, by id; whoever takes one out owns its descriptor.
    std::unordered_map<std::uint64_t, int> waiting_;
    // Replies being sent by another thread, taken out of `waiting_` (raised under the lock).
    std::atomic<int> sending_{0};
    // Replies that did not leave in one call, for the loop to finish: descriptor and what is left.
    std::vector<std::pair<int, std::string>> handedBack_;
    bool closeListenerRequested_ = false;
    bool listenerOpen_ = true;
    bool shutdownRequested_ = false;

    std::thread thread_;
};

} // namespace tessaron
