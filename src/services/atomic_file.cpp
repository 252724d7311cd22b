#include "services/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tessaron {
namespace {

[[noreturn]] void fail(const std::string &what, int error, const std::string &temp) {
    if (!temp.empty())
        ::unlink(temp.c_str());
    throw std::system_error(error, std::generic_category(), what);
}

} // namespace

void writeFileAtomically(const std::filesystem::path &file, std::string_view content, std::optional<mode_t> mode) {
    std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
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

} // namespace tessaron
