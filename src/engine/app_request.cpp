#include "engine/app_request.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/engine_paths.h"

namespace tessaron::engine {

AppReply askApp(const std::string &command, std::chrono::milliseconds timeout) {
    AppReply reply;
    const std::string path = paths::appSocket().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return reply;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reply;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return reply;
    }
    reply.reached = true;
    const std::string request = nlohmann::json{{"cmd", command}}.dump() + "\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(fd);
        return reply;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    char buffer[4096];
    while (line.find('\n') == std::string::npos && line.size() < 65536) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, int(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        line.append(buffer, std::size_t(got));
    }
    ::close(fd);
    reply.line = line.substr(0, line.find('\n'));
    const auto json = nlohmann::json::parse(reply.line, nullptr, false);
    reply.ok = json.is_object() && json.value("ok", false) == true;
    return reply;
}

} // namespace tessaron::engine
