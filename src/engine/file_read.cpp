#include "engine/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaron::engine {

FileRead readFileSafely(const std::filesystem::path &path, std::size_t maxBytes) {
    FileRead read;
    // O_NONBLOCK: opening a named pipe for reading must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        read.result = errno == ENOENT || errno == ENOTDIR ? FileRead::Result::missing
                                                          : FileRead::Result::unreadable;
        return read;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        read.result = FileRead::Result::notAFile;
        return read;
    }
    if (std::size_t(st.st_size) > maxBytes) {
        ::close(fd);
        read.result = FileRead::Result::tooLarge;
        return read;
    }
    // The size may change while we read (the owner rewrites it): read to the end, within the limit.
    read.content.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    for (;;) {
        if (done == read.content.size()) {
            if (read.content.size() >= maxBytes + 1)
                break;
            read.content.resize(std::min(maxBytes + 1, read.content.size() + 65536));
        }
        const ssize_t n = ::read(fd, read.content.data() + done, read.content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            read.content.clear();
            read.result = FileRead::Result::unreadable;
            return read;
        }
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    read.content.resize(done);
    if (done > maxBytes) {
        read.content.clear();
        read.result = FileRead::Result::tooLarge;
        return read;
    }
    read.result = FileRead::Result::ok;
    return read;
}

bool isExecutableFile(const std::filesystem::path &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::filesystem::path findOnPath(const std::string &name) {
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? std::filesystem::path(name) : std::filesystem::path();
    const char *path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (true) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // An empty entry would mean the current folder; a program found there is no agent we trust.
        if (!dir.empty()) {
            const std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / name;
            if (isExecutableFile(candidate))
                return candidate;
        }
        if (colon == std::string_view::npos)
            break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

} // namespace tessaron::engine
