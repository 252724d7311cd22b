#include "services/linux/child_process.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessaron {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

std::vector<char *> pointers(const std::vector<std::string> &strings) {
    std::vector<char *> result;
    result.reserve(strings.size() + 1);
    for (const auto &s : strings)
        result.push_back(const_cast<char *>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

int statusFrom(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

int millisUntil(Clock::time_point limit) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60'000));
}

// Appends one read's worth of what the pipe holds; false once the pipe reports end of file (or fails).
// Called when poll says the pipe is readable, so the read returns at once even on a blocking pipe; one
// read per wake-up takes up to the pipe's whole capacity.
bool readOnce(int fd, std::string &out) {
    // Read into a buffer on the stack and append only what came: growing the string by a whole chunk
    // each time would fault in fresh heap pages on every run.
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, std::size_t(n));
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

// Takes what is left in the pipe without waiting for more (a descendant may hold it open).
void drain(int fd, std::string &out) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (std::size_t taken = 0; taken < 16 * 65536;) {
        const std::size_t before = out.size();
        if (!readOnce(fd, out) || out.size() == before)
            return;
        taken += out.size() - before;
    }
}

// Reaps a child we stopped waiting for, so it never lingers as a zombie.
void reapLater(pid_t pid) {
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

pid_t spawn(const std::filesystem::path &program, const std::vector<std::string> &arguments,
            const std::vector<std::string> &environment, ChildRun::Errors errors, int outFd, int &error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (errors == ChildRun::Errors::merge)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The child starts with default signal handling and nothing blocked, whatever this thread has.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto argvPtrs = pointers(argv);
    auto envPtrs = pointers(environment);

    pid_t pid = -1;
    error = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argvPtrs.data(), envPtrs.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

} // namespace

ChildRun ChildRun::run(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                       const std::vector<std::string> &environment, Errors errors, Clock::time_point deadline,
                       std::chrono::milliseconds tail) {
    ChildRun result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);

    int error = 0;
    const pid_t pid = spawn(program, arguments, environment, errors, writeEnd.get(), error);
    writeEnd.reset();
    if (pid < 0)
        return result;

    // Without pidfd support (kernels before 5.3) the exit is noticed by polling in short steps.
    // (Called through syscall: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.)
    Fd exitFd(int(::syscall(SYS_pidfd_open, pid, 0)));
    const int pollStep = exitFd.get() < 0 ? 10 : -1;

    bool exited = false;
    bool pipeOpen = true;
    Clock::time_point limit = deadline;
    while (pipeOpen || !exited) {
        std::array<pollfd, 2> watch{};
        nfds_t count = 0;
        if (pipeOpen)
            watch[count++] = {readEnd.get(), POLLIN, 0};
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
            pipeOpen = readOnce(readEnd.get(), result.output);

        if (exitReady) {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno == ECHILD)) {
                exited = true;
                result.exitStatus = done == pid ? statusFrom(status) : -1;
                // After the exit, output can only come from descendants still holding the pipe.
                limit = std::min(deadline, Clock::now() + tail);
            }
        }
        if (Clock::now() >= limit && (pipeOpen || !exited))
            break;
    }

    if (!exited) {
        ::kill(pid, SIGTERM);
        reapLater(pid);
        result.end = End::timedOut;
        return result;
    }
    // What the child wrote before it exited is in the pipe already; take it even when time ran out.
    if (pipeOpen)
        drain(readEnd.get(), result.output);
    result.end = End::exited;
    return result;
}

} // namespace tessaron
