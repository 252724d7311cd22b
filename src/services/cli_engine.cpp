#include "services/cli_engine.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <coroutine>
#include <functional>
#include <optional>

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include "core/l10n.h"
#include "services/linux/child_process.h"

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

// Engine runs wait on their children for up to the time-out, so they get their own threads rather
// than occupying the few of the global pool. Never destroyed: a run still going at exit must not
// hold the process.
QThreadPool *enginePool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(16);
        return p;
    }();
    return pool;
}

// Awaitable: runs `work` on the engine pool, then resumes the awaiting coroutine on its own thread
// with the result (one queued call back, nothing else crosses the threads).
template <typename T> class OnEnginePool {
  public:
    explicit OnEnginePool(std::function<T()> work) : work_(std::move(work)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto *home = new QObject; // belongs to the awaiting thread, so the resumption is delivered there
        enginePool()->start([this, waiting, home] {
            result_.emplace(work_());
            QMetaObject::invokeMethod(
                home,
                [waiting, home] {
                    delete home;
                    waiting.resume();
                },
                Qt::QueuedConnection);
        });
    }
    T await_resume() { return std::move(*result_); }

  private:
    std::function<T()> work_;
    std::optional<T> result_;
};

std::string decoded(const std::string &bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdString();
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
    if (const char *cli = std::getenv("TESSARON_CLI"); cli && *cli)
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
    OnEnginePool<ReportResult> offThread(
        [exe = executable, t = timeout, args = std::move(arguments)] { return runSync(exe, args, t); });
    ReportResult result = co_await offThread;
    co_return result;
}

QCoro::Task<std::string> CLIEngine::diagnostics() {
    OnEnginePool<std::string> offThread(
        [exe = executable, t = timeout] { return runText(exe, {"doctor"}, t); });
    std::string text = co_await offThread;
    co_return text;
}

ReportResult CLIEngine::runSync(const std::filesystem::path &executable,
                                const std::vector<std::string> &arguments, double timeout) {
    if (!isExecutableFile(executable))
        return EngineFailure{L10n::t("Tessaron is missing a part it needs. Reinstall the app.",
                                     "Tessaron 缺少需要的组件。请重新安装应用。")};
    const auto child = ChildRun::run(executable, arguments, childEnvironment(), ChildRun::Errors::discard,
                                     deadlineAfter(timeout), lastOutputWindow);
    switch (child.end) {
    case ChildRun::End::notStarted:
        return EngineFailure{L10n::t("Tessaron could not start its checker.", "Tessaron 无法启动检查程序。")};
    case ChildRun::End::timedOut:
        return EngineFailure{L10n::t("That took too long. Try again.", "耗时太长。请再试一次。")};
    case ChildRun::End::exited:
        break;
    }
    if (auto report = ReportParser::parse(child.output))
        return std::move(*report);
    return EngineFailure{
        L10n::t("Tessaron got an answer it could not read.", "Tessaron 收到了无法读取的结果。")};
}

std::string CLIEngine::runText(const std::filesystem::path &executable,
                               const std::vector<std::string> &arguments, double timeout) {
    if (!isExecutableFile(executable))
        return "engine missing: " + executable.filename().string();
    const auto child = ChildRun::run(executable, arguments, childEnvironment(), ChildRun::Errors::merge,
                                     deadlineAfter(timeout), lastOutputWindow);
    switch (child.end) {
    case ChildRun::End::notStarted:
        return "engine did not start";
    case ChildRun::End::timedOut:
        return decoded(child.output) + "\n(timed out)";
    case ChildRun::End::exited:
        break;
    }
    return decoded(child.output) + "\nexit code " + std::to_string(child.exitStatus);
}

} // namespace tessaron
