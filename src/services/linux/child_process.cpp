#include "services/linux/child_process.h"

#include "core/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaron {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char *> pointers(const std::vector<std::string> &strings) {
    std::vector<char *> result;
    result.reserve(strings.size() + 1);
    for (const auto &s : strings)
        result.push_back(const_cast<char *>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

int millisUntil(Clock::time_point limit) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60'000));
}

bool reaped(pid_t pid, int *status) {
    for (;;) {
        const pid_t done = ::waitpid(pid, status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno == EINTR)
            continue;
        return done < 0 && errno == ECHILD;
    }
}

// Ends what is left of the child's group: SIGTERM, then the grace for the leader (when it still runs)
// and the rest to go, then SIGKILL; the leader is reaped before this returns. While the leader is not
// reaped its process id, which names the group, cannot be taken by another process.
void endGroup(pid_t pid, bool leaderReaped, int output) {
    using child_process::signalGroup;
    if (leaderReaped && !signalGroup(pid, 0))
        return;
    signalGroup(pid, SIGTERM);
    const auto until = Clock::now() + ChildRun::grace;
    std::string dropped;
    bool overflowed = false;
    while (Clock::now() < until) {
        if (!leaderReaped)
            leaderReaped = reaped(pid, nullptr);
        if (leaderReaped && !signalGroup(pid, 0))
            return;
        // Whatever the group still writes is drained, so that nothing of it hangs on a full pipe.
        pollfd watch{output, POLLIN, 0};
        ::poll(&watch, output >= 0 ? 1 : 0, std::min(20, millisUntil(until)));
        if (output >= 0 && (watch.revents & POLLIN)) {
            dropped.clear();
            child_process::readSome(output, dropped, overflowed);
        }
    }
    signalGroup(pid, SIGKILL);
    while (!leaderReaped && ::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

namespace child_process {

int statusFrom(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

bool signalGroup(pid_t group, int signal) {
    if (group <= 0)
        return false;
    // EPERM: a member we may not signal (it changed its user) is still there.
    return ::kill(-group, signal) == 0 || errno == EPERM;
}

Read readSome(int fd, std::string &kept, bool &overflowed) {
    // Read into a buffer on the stack and append only what came: growing the string by a whole chunk
    // each time would fault in fresh heap pages on every run.
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            const std::size_t room = ChildRun::outputLimit - std::min(kept.size(), ChildRun::outputLimit);
            const std::size_t take = std::min(room, std::size_t(n));
            kept.append(chunk, take);
            if (take < std::size_t(n))
                overflowed = true;
            return Read::data;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Read::again : Read::end;
    }
}

Spawned spawn(const std::filesystem::path &program, const std::vector<std::string> &arguments,
              const std::vector<std::string> &environment, ChildRun::Errors errors) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    if (errors == ChildRun::Errors::merge)
        posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The child starts with default signal handling and nothing blocked, whatever this thread has, and
    // leads a new process group: the group is what gets ended.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto argvPtrs = pointers(argv);
    auto envPtrs = pointers(environment);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argvPtrs.data(), envPtrs.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return {};
    writeEnd.reset();

    Spawned child;
    child.pid = pid;
    child.output = readEnd.release();
    // Kernels before 5.3 have no pidfd; the exit is then noticed by polling in short steps.
    // (Called through syscall: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.)
    child.exitFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (child.exitFd >= 0)
        ::fcntl(child.exitFd, F_SETFD, FD_CLOEXEC);
    return child;
}

} // namespace child_process

ChildRun ChildRun::run(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                       const std::vector<std::string> &environment, Errors errors, Clock::time_point deadline,
                       std::chrono::milliseconds tail) {
    using namespace child_process;
    ChildRun result;
    const Spawned child = spawn(program, arguments, environment, errors);
    if (child.pid < 0)
        return result;
    UniqueFd output(child.output);
    UniqueFd exitFd(child.exitFd);
    const pid_t pid = child.pid;
    const int pollStep = exitFd.get() < 0 ? 10 : -1;

    bool exited = false;
    bool pipeOpen = true;
    Clock::time_point limit = deadline;
    while (pipeOpen || !exited) {
        std::array<pollfd, 2> watch{};
        nfds_t count = 0;
        if (pipeOpen)
            watch[count++] = {output.get(), POLLIN, 0};
        if (!exited && exitFd.get() >= 0)
            watch[count++] = {exitFd.get(), POLLIN, 0};
        int wait = millisUntil(limit);
        if (!exited && pollStep > 0)
            wait = std::min(wait, pollStep);
        const int ready = ::poll(watch.data(), count, wait);
        if (ready < 0 && errno != EINTR)
            break;

        const bool pipeReady = pipeOpen && (watch[0].revents & (POLLIN | POLLHUP | POLLERR));
        const bool exitReady = !exited && (pollStep > 0 || watch[pipeOpen ? 1 : 0].revents != 0);
        if (pipeReady)
            pipeOpen = readSome(output.get(), result.output, result.overflowed) != Read::end;

        if (exitReady) {
            int status = 0;
            if (reaped(pid, &status)) {
                exited = true;
                result.exitStatus = statusFrom(status);
                // After the exit, output can only come from descendants still holding the pipe.
                limit = std::min(deadline, Clock::now() + tail);
            }
        }
        if (Clock::now() >= limit && (pipeOpen || !exited))
            break;
    }

    if (exited && pipeOpen) {
        // What the child wrote before it exited is in the pipe already; take it even when time ran out.
        for (int i = 0; i < 64 && readSome(output.get(), result.output, result.overflowed) == Read::data;
             ++i) {
        }
    }
    result.end = exited ? End::exited : End::timedOut;
    endGroup(pid, exited, output.get());
    return result;
}

} // namespace tessaron
