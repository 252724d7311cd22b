// Round trips of one "unknown-command" request, a new connection each, with 1, 10 and 100 clients at once,
// each client sending for the whole of a sustained round (ROUND_SECONDS, default 3):
// the command socket (replies come from a handler on an application thread, as in the app) next to a bare
// epoll server that answers the same line itself (the floor), a thread-per-connection server and Qt's
// QLocalServer on an event-loop thread (kind "qt").
// The servers take turns round by round; each server's round is set against the floor's rounds around it,
// and the summary gives the median of those ratios with their spread (lowest to highest).
// Environment: ROUND_SECONDS, ROUNDS (default 5), CLIENTS (default "1 10 100"), KINDS (default
// "floor socket threads"; add "qt" for QLocalServer).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "services/command_socket.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using tessaron::CommandSocket;

const std::string request = "{\"cmd\":\"status\"}\n";
const std::string reply = "{\"message\":\"Unknown command.\",\"ok\":false,\"outcome\":\"unknown-command\"}\n";

int listenAt(const std::string &path, int flags = 0) {
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    return fd;
}

class Server {
  public:
    virtual ~Server() = default;
};

// The floor: one thread, one epoll set, the reply written as soon as the line is in.
class BareEpollServer : public Server {
  public:
    explicit BareEpollServer(const std::string &path) : listenFd_(listenAt(path, SOCK_NONBLOCK)) {
        epollFd_ = epoll_create1(EPOLL_CLOEXEC);
        stopFd_[0] = stopFd_[1] = -1;
        [[maybe_unused]] int piped = ::pipe2(stopFd_, O_CLOEXEC);
        epoll_event listen{EPOLLIN, {.fd = listenFd_}};
        epoll_event stop{EPOLLIN, {.fd = stopFd_[0]}};
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &listen);
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd_[0], &stop);
        thread_ = std::thread([this] { run(); });
    }
    ~BareEpollServer() override {
        [[maybe_unused]] auto put = ::write(stopFd_[1], "x", 1);
        thread_.join();
        for (auto &[fd, data] : pending_)
            ::close(fd);
        ::close(listenFd_);
        ::close(epollFd_);
        ::close(stopFd_[0]);
        ::close(stopFd_[1]);
    }

  private:
    void run() {
        epoll_event events[64];
        for (;;) {
            const int count = epoll_wait(epollFd_, events, 64, -1);
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == stopFd_[0])
                    return;
                if (fd == listenFd_) {
                    for (int c;
                         (c = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                        epoll_event readable{EPOLLIN, {.fd = c}};
                        epoll_ctl(epollFd_, EPOLL_CTL_ADD, c, &readable);
                        pending_[c];
                    }
                    continue;
                }
                char chunk[1024];
                const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
                if (got < 0 && errno == EAGAIN)
                    continue;
                std::string &data = pending_[fd];
                if (got > 0)
                    data.append(chunk, static_cast<std::size_t>(got));
                if (got <= 0 || data.find('\n') != std::string::npos) {
                    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                    ::close(fd);
                    pending_.erase(fd);
                }
            }
        }
    }

    int listenFd_;
    int epollFd_;
    int stopFd_[2];
    std::unordered_map<int, std::string> pending_;
    std::thread thread_;
};

// One thread accepts; each connection gets a thread of its own that reads with a receive time-out.
class ThreadPerConnectionServer : public Server {
  public:
    explicit ThreadPerConnectionServer(const std::string &path) : listenFd_(listenAt(path)) {
        thread_ = std::thread([this] { run(); });
    }
    ~ThreadPerConnectionServer() override {
        ::shutdown(listenFd_, SHUT_RDWR);
        thread_.join();
        while (active_.load() > 0)
            std::this_thread::sleep_for(1ms);
        ::close(listenFd_);
    }

  private:
    void run() {
        for (int c; (c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ++active_;
            std::thread([this, c] {
                timeval timeout{5, 0};
                setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
                std::string data;
                char chunk[1024];
                for (ssize_t got; (got = ::recv(c, chunk, sizeof chunk, 0)) > 0;) {
                    data.append(chunk, static_cast<std::size_t>(got));
                    if (data.find('\n') != std::string::npos)
                        break;
                }
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                ::close(c);
                --active_;
            }).detach();
        }
    }

    int listenFd_;
    std::atomic<int> active_{0};
    std::thread thread_;
};

// A thread that runs a Qt event loop, as the app's main thread does, and runs code there and waits.
class QtLoopThread {
  public:
    QtLoopThread() {
        thread_.start();
        context_.moveToThread(&thread_);
    }
    ~QtLoopThread() {
        thread_.quit();
        thread_.wait();
    }
    template <typename F> void run(F f) {
        QMetaObject::invokeMethod(&context_, f, Qt::BlockingQueuedConnection);
    }

  private:
    QThread thread_;
    QObject context_;
};

// The command socket, built and served on a thread of its own with a Qt event loop.
class CommandSocketServer : public Server {
  public:
    explicit CommandSocketServer(const std::string &path) {
        loop_.run([this, path] {
            socket_ = std::make_unique<CommandSocket>(
                QString::fromStdString(path), [](QString) -> QCoro::Task<json> {
                    co_return json{
                        {"ok", false}, {"outcome", "unknown-command"}, {"message", "Unknown command."}};
                });
            if (socket_->start()) {
                std::fprintf(stderr, "command socket did not start\n");
                std::exit(1);
            }
        });
    }
    ~CommandSocketServer() override {
        loop_.run([this] {
            socket_->stop();
            socket_.reset();
        });
    }

  private:
    QtLoopThread loop_;
    std::unique_ptr<CommandSocket> socket_;
};

// Qt's own local server on a thread with a Qt event loop, answering the same line itself: what the
// command socket would be built on without a loop of its own.
class QtLocalServer : public Server {
  public:
    explicit QtLocalServer(const std::string &path) {
        loop_.run([this, path] {
            server_ = std::make_unique<QLocalServer>();
            QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
                while (QLocalSocket *peer = server_->nextPendingConnection()) {
                    QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                    QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] {
                        if (!peer->canReadLine())
                            return;
                        peer->readAll();
                        peer->write(reply.data(), qint64(reply.size()));
                        peer->disconnectFromServer();
                    });
                }
            });
            if (!server_->listen(QString::fromStdString(path))) {
                std::fprintf(stderr, "Qt local server did not start\n");
                std::exit(1);
            }
        });
    }
    ~QtLocalServer() override {
        loop_.run([this] { server_.reset(); });
    }

  private:
    QtLoopThread loop_;
    std::unique_ptr<QLocalServer> server_;
};

bool roundTrip(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bool ok =
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string got;
    char chunk[256];
    for (ssize_t n; ok && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        got.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return ok && got == reply;
}

std::chrono::duration<double> roundSeconds();

struct Figures {
    double medianMicros = 0;
    double p99Micros = 0;
    double requestsPerSecond = 0;
};

// (server kind, clients) -> figures of each round. Rounds alternate between the servers so that a change
// in the machine's load falls on all of them alike.
std::map<std::pair<int, int>, std::vector<Figures>> results;

enum Kind { floorKind, socketKind, threadsKind, qtKind };
const char *const kindNames[] = {"bare epoll (floor)", "CommandSocket", "thread per connection",
                                 "QLocalServer"};

void roundTrips(benchmark::State &state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const int clients = static_cast<int>(state.range(1));
    // Sustained rounds: every client goes on for the whole round, so each figure covers seconds of load
    // (rounds of a fixed request count lasted 50-250 ms, too short to mean anything on a shared machine).
    const auto roundLength = roundSeconds();

    QTemporaryDir dir;
    const std::string path = dir.filePath("bench.sock").toStdString();
    std::unique_ptr<Server> server;
    if (kind == floorKind)
        server = std::make_unique<BareEpollServer>(path);
    else if (kind == socketKind)
        server = std::make_unique<CommandSocketServer>(path);
    else if (kind == qtKind)
        server = std::make_unique<QtLocalServer>(path);
    else
        server = std::make_unique<ThreadPerConnectionServer>(path);
    for (int i = 0; i < 50; ++i)
        roundTrip(path); // warm up

    for (auto _ : state) {
        std::vector<std::vector<double>> latencies(clients);
        std::atomic<int> failures{0};
        std::latch go(clients + 1);
        std::vector<std::thread> threads;
        Clock::time_point until;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                latencies[c].reserve(4096);
                go.arrive_and_wait();
                while (Clock::now() < until) {
                    const auto began = Clock::now();
                    if (!roundTrip(path))
                        ++failures;
                    latencies[c].push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - began).count());
                }
            });
        }
        const auto began = Clock::now();
        until = began + std::chrono::duration_cast<Clock::duration>(roundLength);
        go.arrive_and_wait();
        for (auto &t : threads)
            t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(seconds);

        std::vector<double> all;
        for (auto &l : latencies)
            all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        Figures f{all[all.size() / 2], all[std::min(all.size() - 1, all.size() * 99 / 100)],
                  static_cast<double>(all.size()) / seconds};
        results[{kind, clients}].push_back(f);
        state.counters["median_us"] = f.medianMicros;
        state.counters["p99_us"] = f.p99Micros;
        state.counters["req_per_s"] = f.requestsPerSecond;
        state.counters["failures"] = failures.load();
        if (kind != floorKind && results.count({floorKind, clients})) {
            const Figures &floor = results[{floorKind, clients}].back();
            state.counters["median_x_floor"] = f.medianMicros / floor.medianMicros;
            state.counters["p99_x_floor"] = f.p99Micros / floor.p99Micros;
            state.counters["rps_x_floor"] = f.requestsPerSecond / floor.requestsPerSecond;
        }
    }
    state.SetLabel(kindNames[kind]);
}

// The length of one round: ROUND_SECONDS, 3 by default.
std::chrono::duration<double> roundSeconds() {
    const char *value = std::getenv("ROUND_SECONDS");
    const double seconds = value ? std::atof(value) : 0;
    return std::chrono::duration<double>(seconds > 0 ? seconds : 3.0);
}

int rounds() {
    const char *value = std::getenv("ROUNDS");
    const int count = value ? std::atoi(value) : 0;
    return count > 0 ? count : 5;
}

std::vector<std::string> words(const char *variable, const char *fallback) {
    const char *value = std::getenv(variable);
    std::istringstream in(value && *value ? value : fallback);
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

std::vector<int> kinds() {
    std::vector<int> result{floorKind}; // every ratio needs the floor
    for (const std::string &word : words("KINDS", "floor socket threads")) {
        if (word == "socket")
            result.push_back(socketKind);
        else if (word == "threads")
            result.push_back(threadsKind);
        else if (word == "qt")
            result.push_back(qtKind);
    }
    return result;
}

void registerAll() {
    for (const std::string &clients : words("CLIENTS", "1 10 100"))
        for (int round = 0; round < rounds(); ++round)
            for (int kind : kinds())
                benchmark::RegisterBenchmark("round_trip", roundTrips)
                    ->Args({kind, std::stoi(clients), round})
                    ->ArgNames({"server", "clients", "round"})
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each figure is the median over the rounds.
Figures summary(const std::vector<Figures> &runs) {
    std::vector<double> medians, p99s, rates;
    for (const Figures &f : runs) {
        medians.push_back(f.medianMicros);
        p99s.push_back(f.p99Micros);
        rates.push_back(f.requestsPerSecond);
    }
    return {medianOf(medians), medianOf(p99s), medianOf(rates)};
}

// The rate of each round over the floor's rate around it: the mean of the floor's rounds just before and
// just after (the last round has only the one before), so a load that changes during the run weighs on
// both sides of each ratio alike.
std::vector<double> pairedRateRatios(const std::vector<Figures> &runs, const std::vector<Figures> &floor) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < runs.size() && i < floor.size(); ++i) {
        const double around = i + 1 < floor.size()
                                  ? (floor[i].requestsPerSecond + floor[i + 1].requestsPerSecond) / 2
                                  : floor[i].requestsPerSecond;
        ratios.push_back(runs[i].requestsPerSecond / around);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios;
}

double loadAverage() {
    double load = 0;
    if (FILE *file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    return load;
}

void printSummary(double loadBefore) {
    std::printf(
        "\nMedian over %d alternating rounds of %.1f s each (new connection per request); load average "
        "%.1f before, %.1f after\n",
        rounds(), roundSeconds().count(), loadBefore, loadAverage());
    std::printf("%-24s %7s %11s %11s %11s %8s %8s %8s %13s\n", "server", "clients", "median us", "p99 us",
                "req/s", "med x", "p99 x", "rps x", "rps x spread");
    for (const auto &[key, runs] : results) {
        const Figures f = summary(runs);
        const auto &floorRuns = results[{floorKind, key.second}];
        const Figures floor = summary(floorRuns);
        const std::vector<double> ratios = pairedRateRatios(runs, floorRuns);
        std::printf("%-24s %7d %11.1f %11.1f %11.0f %8.2f %8.2f %8.2f %6.2f-%-6.2f\n", kindNames[key.first],
                    key.second, f.medianMicros, f.p99Micros, f.requestsPerSecond,
                    f.medianMicros / floor.medianMicros, f.p99Micros / floor.p99Micros, medianOf(ratios),
                    ratios.front(), ratios.back());
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const double loadBefore = loadAverage();
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary(loadBefore);
    return 0;
}
