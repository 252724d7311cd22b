#include "engine/file_read.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/unique_fd.h"

namespace tessaron::engine {

namespace {

// Opens `path` for reading when it is a regular file of at most `maxBytes`; otherwise says why not.
UniqueFd openRegular(const std::filesystem::path &path, std::size_t maxBytes, FileRead::Result &result,
                     std::size_t &size) {
    // O_NONBLOCK: opening a named pipe for reading must not wait for a writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        result =
            errno == ENOENT || errno == ENOTDIR ? FileRead::Result::missing : FileRead::Result::unreadable;
        return fd;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result = FileRead::Result::notAFile;
        return UniqueFd(-1);
    }
    size = std::size_t(st.st_size);
    if (size > maxBytes) {
        result = FileRead::Result::tooLarge;
        return UniqueFd(-1);
    }
    result = FileRead::Result::ok;
    return fd;
}

ssize_t readSome(int fd, char *into, std::size_t bytes) {
    for (;;) {
        const ssize_t n = ::read(fd, into, bytes);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

} // namespace

FileRead readFileSafely(const std::filesystem::path &path, std::size_t maxBytes) {
    FileRead read;
    std::size_t size = 0;
    const UniqueFd fd = openRegular(path, maxBytes, read.result, size);
    if (fd.get() < 0)
        return read;
    const auto failed = [&read](FileRead::Result result) {
        read.content.clear();
        read.result = result;
        return read;
    };
    // The size may change while we read (the owner rewrites it): read to the end, within the limit. The
    // buffer is only grown when the file did grow: a whole copy of it costs more than the read.
    read.content.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = readSome(fd.get(), read.content.data() + done, size - done);
        if (n < 0)
            return failed(FileRead::Result::unreadable);
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    read.content.resize(done);
    if (done == size) {
        char more[4096];
        for (;;) {
            const ssize_t n = readSome(fd.get(), more, sizeof more);
            if (n < 0)
                return failed(FileRead::Result::unreadable);
            if (n == 0)
                break;
            if (read.content.size() + std::size_t(n) > maxBytes)
                return failed(FileRead::Result::tooLarge);
            read.content.append(more, std::size_t(n));
        }
    }
    return read;
}

FileRead::Result readFileInPieces(const std::filesystem::path &path, std::size_t maxBytes,
                                  const std::function<bool(std::string_view)> &piece) {
    FileRead::Result result = FileRead::Result::missing;
    std::size_t size = 0;
    const UniqueFd fd = openRegular(path, maxBytes, result, size);
    if (fd.get() < 0)
        return result;
    char buffer[65536];
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = readSome(fd.get(), buffer, sizeof buffer);
        if (n < 0)
            return FileRead::Result::unreadable;
        if (n == 0)
            return FileRead::Result::ok;
        total += std::size_t(n);
        if (total > maxBytes)
            return FileRead::Result::tooLarge;
        if (!piece(std::string_view(buffer, std::size_t(n))))
            return FileRead::Result::ok;
    }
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
