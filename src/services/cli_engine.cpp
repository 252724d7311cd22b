#include "services/cli_engine.h"

#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <coroutine>
#include <optional>

#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "core/l10n.h"
#include "services/linux/child_process.h"
#include "services/linux/child_watch.h"
#include "services/settings.h"

extern char **environ;

namespace tessaron {
namespace {

using namespace std::chrono_literals;

constexpr auto lastOutputWindow = 2000ms;

bool isExecutableFile(const std::filesystem::path &file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

// A copy of our environment with the child's PATH in place of ours.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    for (char **entry = environ; entry && *entry; ++entry) {
        if (std::string_view(*entry).starts_with("PATH="))
            continue;
        env.emplace_back(*entry);
    }
    env.push_back("PATH=" + CLIEngine::childPath(std::getenv("PATH")));
    return env;
}

std::chrono::steady_clock::time_point deadlineAfter(double seconds) {
    const auto now = std::chrono::steady_clock::now();
    if (!(seconds > 0))
        return now;
    const double capped = std::min(seconds, 365.0 * 24 * 3600);
    return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(capped));
}

std::chrono::milliseconds timeoutMillis(double seconds) {
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::llround(std::min(seconds, 365.0 * 24 * 3600) * 1000));
}

// Awaitable: one child run watched from the awaiting thread's event loop (no thread of its own); the
// awaiting coroutine resumes there with the outcome.
class WatchedRun {
  public:
    WatchedRun(std::filesystem::path program, std::vector<std::string> arguments, ChildRun::Errors errors,
               double timeout)
        : program_(std::move(program)), arguments_(std::move(arguments)), errors_(errors), timeout_(timeout) {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        ChildWatch::start(program_, arguments_, childEnvironment(), errors_, timeoutMillis(timeout_),
                          lastOutputWindow, [this, waiting](ChildRun run) {
                              result_ = std::move(run);
                              waiting.resume();
                          });
    }
    ChildRun await_resume() { return std::move(result_); }

  private:
    std::filesystem::path program_;
    std::vector<std::string> arguments_;
    ChildRun::Errors errors_;
    double timeout_;
    ChildRun result_;
};

// Outputs up to this size are parsed on the spot (a real report of a few kilobytes takes some tens of
// microseconds); larger ones on a worker thread, so that the main thread is never held.
constexpr std::size_t parseInPlaceBytes = 256 * 1024;

std::string cannotRead() {
    return L10n::t("Tessaron got an answer it could not read.", "Tessaron 收到了无法读取的结果。");
}

// The failure a run ended in, or nothing when its output is to be parsed.
std::optional<EngineFailure> failureOf(const ChildRun &child) {
    switch (child.end) {
    case ChildRun::End::notStarted:
        return EngineFailure{L10n::t("Tessaron could not start its checker.", "Tessaron 无法启动检查程序。")};
    case ChildRun::End::timedOut:
        // An engine that said more than any report could hold is unreadable, whenever it ended.
        if (child.overflowed)
            return EngineFailure{cannotRead()};
        return EngineFailure{L10n::t("That took too long. Try again.", "耗时太长。请再试一次。")};
    case ChildRun::End::exited:
        break;
    }
    if (child.overflowed)
        return EngineFailure{cannotRead()};
    return std::nullopt;
}

ReportResult reportOrFailure(std::optional<EngineReport> report) {
    if (report)
        return std::move(*report);
    return EngineFailure{cannotRead()};
}

// A plain function: GCC 12 mishandles lambdas with captures inside a coroutine.
QFuture<std::optional<EngineReport>> parseOnWorker(std::string output) {
    return QtConcurrent::run([output = std::move(output)] { return ReportParser::parse(output); });
}

// After an engine that said more than any report could hold, the allocator keeps the megabytes of output it
// grew and freed (its threshold for giving large blocks straight back to the system rises with each one
// freed): an app that ran such an engine every few seconds stayed some 9 MB larger. Give them back.
void releaseOutput(std::string &output) {
    std::string().swap(output);
    ::malloc_trim(0);
}

EngineFailure missingPart() {
    return EngineFailure{L10n::t("Tessaron is missing a part it needs. Reinstall the app.",
                                 "Tessaron 缺少需要的组件。请重新安装应用。")};
}

std::string decoded(const std::string &bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdString();
}

std::string textOf(const ChildRun &child) {
    switch (child.end) {
    case ChildRun::End::notStarted:
        return "engine did not start";
    case ChildRun::End::timedOut:
        return decoded(child.output) + (child.overflowed ? "\n(output cut short)" : "") + "\n(timed out)";
    case ChildRun::End::exited:
        break;
    }
    return decoded(child.output) + (child.overflowed ? "\n(output cut short)" : "") + "\nexit code " +
           std::to_string(child.exitStatus);
}

} // namespace

std::string CLIEngine::childPath(const char *inherited) {
    return std::string("/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:") +
           (inherited ? inherited : "");
}

std::filesystem::path CLIEngine::resourceDirectory(const std::filesystem::path &appBinary) {
    std::error_code ec;
    const auto dir = (appBinary.parent_path() / ".." / "lib" / "tessaron").lexically_normal();
    if (!appBinary.empty() && std::filesystem::is_directory(dir, ec))
        return dir;
    return ".";
}

CLIEngine CLIEngine::bundled() {
    if (const char *cli = std::getenv(Settings::cliEnv); cli && *cli)
        return CLIEngine(cli, 90.0);
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return CLIEngine(resourceDirectory(ec ? std::filesystem::path() : self) / "bin" / "tessaron", 90.0);
}

QCoro::Task<ReportResult> CLIEngine::status() {
    return run({"status", "--json"});
}

QCoro::Task<ReportResult> CLIEngine::setup(bool restartFigma) {
    std::vector<std::string> arguments{"setup", "--json"};
    if (restartFigma)
        arguments.emplace_back("--restart-figma");
    return run(std::move(arguments));
}

QCoro::Task<ReportResult> CLIEngine::run(std::vector<std::string> arguments) const {
    if (!isExecutableFile(executable))
        co_return missingPart();
    // Nothing of this engine object is used after the wait: the model may be gone by then.
    ChildRun child =
        co_await WatchedRun(executable, std::move(arguments), ChildRun::Errors::discard, timeout);
    if (auto failure = failureOf(child)) {
        if (child.overflowed)
            releaseOutput(child.output);
        co_return std::move(*failure);
    }
    if (child.output.size() <= parseInPlaceBytes)
        co_return reportOrFailure(ReportParser::parse(child.output));
    QFuture<std::optional<EngineReport>> parsing = parseOnWorker(std::move(child.output));
    co_return reportOrFailure(co_await parsing);
}

QCoro::Task<std::string> CLIEngine::diagnostics() {
    if (!isExecutableFile(executable))
        co_return "engine missing: " + executable.filename().string();
    std::vector<std::string> arguments{"doctor"};
    ChildRun child = co_await WatchedRun(executable, std::move(arguments), ChildRun::Errors::merge, timeout);
    co_return textOf(child);
}

ReportResult CLIEngine::runSync(const std::filesystem::path &executable,
                                const std::vector<std::string> &arguments, double timeout) {
    if (!isExecutableFile(executable))
        return missingPart();
    const auto child = ChildRun::run(executable, arguments, childEnvironment(), ChildRun::Errors::discard,
                                     deadlineAfter(timeout), lastOutputWindow);
    if (auto failure = failureOf(child))
        return std::move(*failure);
    return reportOrFailure(ReportParser::parse(child.output));
}

std::string CLIEngine::runText(const std::filesystem::path &executable,
                               const std::vector<std::string> &arguments, double timeout) {
    if (!isExecutableFile(executable))
        return "engine missing: " + executable.filename().string();
    return textOf(ChildRun::run(executable, arguments, childEnvironment(), ChildRun::Errors::merge,
                                deadlineAfter(timeout), lastOutputWindow));
}

} // namespace tessaron
