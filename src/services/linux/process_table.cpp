#include "services/linux/process_table.h"

#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tessaron {

namespace {

std::int64_t pidOf(const char *name) {
    if (*name < '1' || *name > '9')
        return 0;
    std::int64_t pid = 0;
    for (const char *p = name; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        pid = pid * 10 + (*p - '0');
    }
    return pid;
}

// Calls `visit(pid, inode)` for every process directory of `root`.
template <typename Visit> void forEachProcess(const std::string &root, Visit &&visit) {
    DIR *dir = ::opendir(root.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (const std::int64_t pid = pidOf(entry->d_name))
            visit(pid, static_cast<std::uint64_t>(entry->d_ino));
    }
    ::closedir(dir);
}

} // namespace

ProcessTable::ProcessTable(std::string procRoot, Clock clock)
    : root_(std::move(procRoot)), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return std::chrono::steady_clock::now(); };
}

std::string ProcessTable::executableOf(const std::string &procRoot, std::int64_t pid) {
    const std::string link = procRoot + "/" + std::to_string(pid) + "/exe";
    char buffer[4096];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || length == ssize_t(sizeof buffer))
        return {};
    std::string target(buffer, std::size_t(length));
    constexpr std::string_view deleted = " (deleted)";
    if (target.size() > deleted.size() && target.ends_with(deleted))
        target.resize(target.size() - deleted.size());
    return target;
}

std::int64_t ProcessTable::parentOf(const std::string &procRoot, std::int64_t pid) {
    const std::string path = procRoot + "/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[1024];
    const ssize_t length = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (length <= 0)
        return 0;
    buffer[length] = '\0';
    // "pid (comm) state ppid …": comm may hold spaces and parentheses, so read after the last ')'.
    const char *close = std::strrchr(buffer, ')');
    if (!close || close[1] != ' ' || close[2] == '\0' || close[3] != ' ')
        return 0;
    return std::strtoll(close + 4, nullptr, 10);
}

std::vector<ProcessInfo> ProcessTable::fullScan(const std::string &procRoot, const Matcher &matches) {
    std::vector<ProcessInfo> out;
    forEachProcess(procRoot, [&](std::int64_t pid, std::uint64_t) {
        std::string executable = executableOf(procRoot, pid);
        if (!executable.empty() && matches(executable))
            out.push_back({pid, std::move(executable)});
    });
    return out;
}

std::vector<ProcessInfo> ProcessTable::matching(const std::string &matcherKey, const Matcher &matches) {
    if (matcherKey != matcherKey_) {
        seen_.clear();
        matcherKey_ = matcherKey;
    }
    const auto now = clock_();
    const std::uint64_t generation = ++generation_;
    std::vector<ProcessInfo> out;
    forEachProcess(root_, [&](std::int64_t pid, std::uint64_t inode) {
        auto [it, added] = seen_.try_emplace(pid);
        Seen &seen = it->second;
        if (added || seen.inode != inode) {
            seen = Seen{inode, now, false, {}, generation};
            seen.executable = executableOf(root_, pid);
            seen.matches = !seen.executable.empty() && matches(seen.executable);
        } else if (now - seen.firstSeen < youngFor) {
            seen.executable = executableOf(root_, pid);
            seen.matches = !seen.executable.empty() && matches(seen.executable);
        }
        seen.generation = generation;
        if (seen.matches)
            out.push_back({pid, seen.executable});
    });
    // Processes that are gone are forgotten, so their ids can come back as new processes.
    std::erase_if(seen_, [&](const auto &item) { return item.second.generation != generation; });
    return out;
}

} // namespace tessaron
