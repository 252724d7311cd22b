#pragma once

// A stand-in for the relay's query side on relay.sock: answers every query with a fixed snapshot line,
// or (silent) accepts and never answers.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tessaron::testing {

class StandInRelay {
  public:
    StandInRelay(const std::filesystem::path &socket, std::string snapshotLine, bool silent = false)
        : path_(socket), line_(std::move(snapshotLine)), silent_(silent) {
        std::filesystem::create_directories(socket.parent_path());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        ::unlink(socket.c_str());
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0)
            throw std::runtime_error("cannot listen on " + socket.string());
        thread_ = std::thread([this] { serve(); });
    }
    ~StandInRelay() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    int queries() const { return queries_; }

  private:
    void serve() {
        std::vector<int> held;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++queries_;
            if (silent_) {
                held.push_back(client);
                continue;
            }
            // Read the hello and the query (two lines), then answer.
            std::string got;
            char buffer[512];
            while (std::count(got.begin(), got.end(), '\n') < 2) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 2000) <= 0)
                    break;
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                got.append(buffer, std::size_t(n));
            }
            const std::string answer = line_ + "\n";
            [[maybe_unused]] auto sent = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
        for (const int c : held)
            ::close(c);
    }

    std::filesystem::path path_;
    std::string line_;
    bool silent_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> queries_{0};
    std::thread thread_;
};

} // namespace tessaron::testing
