// Our own atomic writer rather than Qt's QSaveFile: the engine writes most of these files and links no Qt
// (a program that writes one file this way runs 1.8 M instructions in all, 4.2 M with QSaveFile, nearly all
// of it loading Qt Core; callgrind, December 2026), and the app and the engine write into the same folders
// (~/.tessaron, the autostart folder). One naming that carries the writer's process id lets either of
// them remove what the other left without touching a write under way; QSaveFile's temporaries, where it
// names them at all, are "<name>.XXXXXX" with no writer in them.

#include "services/atomic_file.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tessaron {
namespace {

constexpr std::string_view marker = ".tessaron-tmp.";
constexpr auto staleAfter = std::chrono::minutes(10);

[[noreturn]] void fail(const std::string &what, int error, const std::string &temp) {
    if (!temp.empty())
        ::unlink(temp.c_str());
    throw std::system_error(error, std::generic_category(), what);
}

// The writer's process id in ".<name>.tessaron-tmp.<pid>.XXXXXX"; 0 when the name is not one of ours.
pid_t writerOf(std::string_view name) {
    if (!name.starts_with('.'))
        return 0;
    const std::size_t at = name.rfind(marker);
    if (at == std::string_view::npos || at == 0)
        return 0;
    const std::string_view rest = name.substr(at + marker.size()); // "<pid>.XXXXXX"
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos || rest.size() - dot - 1 != 6)
        return 0;
    long pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dot, pid);
    if (error != std::errc() || end != rest.data() + dot || pid <= 0)
        return 0;
    return pid_t(pid);
}

} // namespace

void writeFileAtomically(const std::filesystem::path &file, std::string_view content,
                         std::optional<mode_t> mode) {
    std::string temp = (file.parent_path() / ("." + file.filename().string() + std::string(marker) +
                                              std::to_string(::getpid()) + ".XXXXXX"))
                           .string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        fail("cannot create a file beside " + file.string(), errno, {});
    // mkostemp makes the file private; give it the usual permissions of a new file unless told otherwise.
    if (mode) {
        ::fchmod(fd, *mode);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }

    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            fail("cannot write " + temp, error, temp);
        }
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        fail("cannot write " + temp, errno, temp);
    if (::rename(temp.c_str(), file.c_str()) != 0)
        fail("cannot replace " + file.string(), errno, temp);
}

int removeStaleTemporaries(const std::filesystem::path &folder) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec)
        return 0;
    const auto now = std::filesystem::file_time_type::clock::now();
    int removed = 0;
    for (const auto &entry : entries) {
        const pid_t writer = writerOf(entry.path().filename().native());
        if (writer == 0 || !entry.is_regular_file(ec))
            continue;
        const bool writerGone = ::kill(writer, 0) != 0 && errno == ESRCH;
        const auto written = entry.last_write_time(ec);
        if (writerGone || (!ec && now - written > staleAfter)) {
            if (std::filesystem::remove(entry.path(), ec))
                ++removed;
        }
    }
    return removed;
}

} // namespace tessaron
