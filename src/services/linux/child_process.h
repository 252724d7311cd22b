#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessaron {

// One bounded run of a program, its standard output collected while it runs.
//
// The child leads a process group of its own, so that it and everything it starts can be ended together:
// SIGTERM to the whole group, then SIGKILL after `grace`. Output beyond `outputLimit` is read and dropped
// (the child never blocks on a full pipe), and `overflowed` says so.
struct ChildRun {
    enum class Errors { discard, merge }; // standard error: to the null device, or into the output pipe
    enum class End { notStarted, timedOut, exited };

    // A real report is a few kilobytes and a doctor text some tens of kilobytes.
    static constexpr std::size_t outputLimit = std::size_t(4) << 20;
    static constexpr std::chrono::milliseconds grace{2000};

    End end = End::notStarted;
    // The exit status; 128 + the signal number when a signal ended the child, -1 when unknown.
    int exitStatus = -1;
    std::string output;
    // More than outputLimit bytes came; `output` holds the first outputLimit of them.
    bool overflowed = false;

    // Starts `program` with `arguments` and `environment` ("NAME=value" entries), standard input from the
    // null device. Returns when the child has exited and its output pipe reached end of file, or `tail`
    // after the exit (a descendant may hold the pipe open), or at `deadline`, whichever comes first. What
    // is left of the child's group then is ended (SIGTERM, SIGKILL after the grace) before returning, and
    // the child is reaped. Blocks the calling thread; the application uses ChildWatch instead.
    static ChildRun run(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                        const std::vector<std::string> &environment, Errors errors,
                        std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds tail);
};

// The pieces ChildRun and ChildWatch share.
namespace child_process {

struct Spawned {
    pid_t pid = -1;  // also the child's process group
    int output = -1; // the read end of its output pipe, non-blocking and close-on-exec
    int exitFd = -1; // a pidfd that becomes readable when the child exits; -1 where the kernel has none
};

// Starts the child as the leader of a new process group. pid -1 when it could not start (nothing to
// close then).
Spawned spawn(const std::filesystem::path &program, const std::vector<std::string> &arguments,
              const std::vector<std::string> &environment, ChildRun::Errors errors);

enum class Read { data, again, end };
// One read from the pipe. Keeps what fits under ChildRun::outputLimit in `kept` and drops the rest,
// setting `overflowed`. `end` at end of file or on an error.
Read readSome(int fd, std::string &kept, bool &overflowed);

// The exit status of a waitpid() status word.
int statusFrom(int waitStatus);

// Sends `signal` to the child's whole group; false when no process of the group is left.
bool signalGroup(pid_t group, int signal);

} // namespace child_process
} // namespace tessaron
