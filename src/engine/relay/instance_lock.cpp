#include "engine/relay/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaron::engine::relay {

InstanceLock::InstanceLock(const std::filesystem::path &file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool makePrivateDir(const std::filesystem::path &dir) {
    std::error_code ec;
    std::filesystem::path built;
    for (const auto &part : dir) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) == 0)
            ::chmod(built.c_str(), 0700);
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid == ::getuid() && (st.st_mode & 0077) != 0)
        ::chmod(dir.c_str(), 0700);
    return true;
}

} // namespace tessaron::engine::relay
