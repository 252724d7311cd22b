#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "services/engine.h"

namespace tessaron {

// Runs the command-line engine as a child process, one independent child per run.
//
// The child gets a copy of our environment with a fixed PATH in front of ours, the null device as
// standard input, and our working directory; it leads a process group of its own. Its output is read
// while it runs, from the caller's event loop (ChildWatch), up to ChildRun::outputLimit: more than that
// is drained and dropped, and the run fails as unreadable. A run is bounded by `timeout` seconds and,
// after the child exits, by two more seconds for the last output (a descendant holding the pipe open
// cannot keep the run going). When a run ends, whatever is left of the child's group gets SIGTERM and,
// after a grace of two seconds, SIGKILL; every child is reaped.
class CLIEngine : public Engine {
  public:
    std::filesystem::path executable;
    double timeout = 90.0;

    CLIEngine(std::filesystem::path executable, double timeout)
        : executable(std::move(executable)), timeout(timeout) {}

    // The engine the application uses: $TESSARON_CLI when set and not empty, else bin/tessaron under the
    // resource directory (../lib/tessaron beside the application binary when it exists, else ".").
    static CLIEngine bundled();

    QCoro::Task<ReportResult> status() override;
    QCoro::Task<ReportResult> setup(bool restartFigma) override;
    QCoro::Task<std::string> diagnostics() override;

    // One engine run watched from the calling thread's event loop, which is never blocked: a large
    // output is parsed on a worker thread.
    QCoro::Task<ReportResult> run(std::vector<std::string> arguments) const;

    // Blocking (benchmarks and tools): one engine run whose standard output is parsed into a report. The exit
    // status is not consulted. Failures carry their message in the current interface language.
    static ReportResult runSync(const std::filesystem::path &executable,
                                const std::vector<std::string> &arguments, double timeout);
    // Blocking: one engine run whose standard output and error, in the order written, become the text,
    // followed by "\nexit code N" (or "\n(timed out)" when the deadline passed). Never fails.
    static std::string runText(const std::filesystem::path &executable,
                               const std::vector<std::string> &arguments, double timeout);

    // The child's PATH: the fixed directories, then `inherited` (empty when we have none), joined by ':'.
    static std::string childPath(const char *inherited);
    // The folder holding bin/tessaron: ../lib/tessaron beside `appBinary` when it exists, else ".".
    static std::filesystem::path resourceDirectory(const std::filesystem::path &appBinary);
};

} // namespace tessaron
