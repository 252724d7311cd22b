#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaron {

// One bounded run of a program, its standard output collected while it runs.
struct ChildRun {
    enum class Errors { discard, merge }; // standard error: to the null device, or into the output pipe
    enum class End { notStarted, timedOut, exited };

    End end = End::notStarted;
    // The exit status; 128 + the signal number when a signal ended the child, -1 when unknown.
    int exitStatus = -1;
    std::string output;

    // Starts `program` with `arguments` and `environment` ("NAME=value" entries), standard input from the
    // null device. Returns when the child has exited and its output pipe reached end of file, or `tail`
    // after the exit (a descendant may hold the pipe open), or at `deadline`, whichever comes first. A
    // child still running at the deadline gets SIGTERM and is reaped in the background; every child is
    // reaped. Blocks the calling thread.
    static ChildRun run(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                        const std::vector<std::string> &environment, Errors errors,
                        std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds tail);
};

} // namespace tessaron
