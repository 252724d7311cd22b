#include "services/linux/desktop_figma_app.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "services/linux/renderer_accessibility.h"
#include "services/linux/window_raise.h"
#include "services/settings.h"

namespace tessaron {

namespace {

struct ProgramMatch {
    QString canonicalPath;
    // Set only where the entry starts the app through a link to some other program (a snap's
    // /snap/bin/<name> runs /usr/bin/snap): then the app's own executable is known by its name alone.
    QString fileName;

    bool matches(const std::string &executable) const {
        if (executable.empty())
            return false;
        if (executable == canonical)
            return true;
        if (name.empty())
            return false;
        const std::size_t slash = executable.rfind('/');
        return std::string_view(executable).substr(slash == std::string::npos ? 0 : slash + 1) == name;
    }
    std::string key() const { return canonical + '\n' + name; }

    std::string canonical = canonicalPath.toStdString();
    std::string name = fileName.toStdString();
};

const std::string procRoot = "/proc";

// When the process started, as the kernel counts it: clock ticks since boot (field 22 of its stat).
std::optional<double> startTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // After "(comm) " the fields start at field 3 (state): starttime is field 22, index 19 here.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() <= 19)
        return std::nullopt;
    bool ok = false;
    const double ticks = fields[19].toDouble(&ok);
    return ok ? std::optional(ticks) : std::nullopt;
}

bool alive(qint64 pid) {
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

void startDetached(const QStringList &command, const QString &workingDirectory) {
    QStringList args = command;
    if (args.isEmpty())
        return;
    const QString program = args.takeFirst();
    QProcess::startDetached(program, args, workingDirectory);
}

ProgramMatch matcherFor(const DesktopEntry &entry) {
    const QString program = entry.program();
    const QString path = program.startsWith('/') ? program : QStandardPaths::findExecutable(program);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString name = QFileInfo(program).fileName();
    if (!canonical.isEmpty() && QFileInfo(canonical).fileName() == name)
        return {canonical, {}};
    return {canonical.isEmpty() ? path : canonical, name};
}

} // namespace

double DesktopFigmaApp::startTimeOf(qint64 pid) {
    const std::optional<double> ticks = startTicks(pid);
    const long hertz = ::sysconf(_SC_CLK_TCK);
    timespec sinceBoot{};
    // The kernel counts start times on the boot-time clock, which goes on during suspend.
    if (!ticks || hertz <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0)
        return 0;
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const double uptime = double(sinceBoot.tv_sec) + double(sinceBoot.tv_nsec) / 1e9;
    return now - (uptime - *ticks / double(hertz));
}

DesktopFigmaApp::DesktopFigmaApp(QStringList entryIds) : entryIds_(std::move(entryIds)) {}

QStringList DesktopFigmaApp::entryIdsFromEnvironment() {
    QString id = qEnvironmentVariable(Settings::figmaAppEnv).trimmed();
    if (!id.isEmpty()) {
        if (!id.endsWith(QLatin1String(".desktop")))
            id += QLatin1String(".desktop");
        return {id};
    }
    return {QStringLiteral("figma-linux.desktop"), QStringLiteral("figma-linux_figma-linux.desktop"),
            QStringLiteral("io.github.Figma_Linux.figma_linux.desktop"),
            QStringLiteral("figma-desktop.desktop")};
}

std::optional<DesktopEntry> DesktopFigmaApp::entry() const {
    for (const QString &id : entryIds_) {
        if (auto found = DesktopEntry::find(id))
            return found;
    }
    return std::nullopt;
}

QString DesktopFigmaApp::entryId() const {
    for (const QString &id : entryIds_) {
        if (DesktopEntry::find(id))
            return id;
    }
    return {};
}

bool DesktopFigmaApp::hiddenUntilRestart(qint64 pid, double startedAt) const {
    const std::lock_guard lock(hiddenMutex_);
    // The same id with another start time is another process.
    if (hidden_.pid != pid || std::abs(hidden_.startedAt - startedAt) >= 1.0)
        hidden_ = {pid, startedAt, RendererAccessibility::runningWithout(pid)};
    return hidden_.hidden;
}

std::optional<FigmaProcess> DesktopFigmaApp::process() const {
    const std::optional<DesktopEntry> found = entry();
    if (!found)
        return std::nullopt;
    const ProgramMatch match = matcherFor(*found);
    const auto answer = [this](qint64 pid, const std::string &executable) {
        const std::size_t slash = executable.rfind('/');
        const double startedAt = startTimeOf(pid);
        return FigmaProcess{
            pid, QString::fromStdString(executable.substr(slash == std::string::npos ? 0 : slash + 1)),
            startedAt, hiddenUntilRestart(pid, startedAt)};
    };

    if (const qint64 last = lastPid_.load(); last > 0) {
        const std::string executable = ProcessTable::executableOf(procRoot, last);
        if (match.matches(executable))
            return answer(last, executable);
    }

    std::vector<ProcessInfo> matching;
    {
        const std::lock_guard lock(tableMutex_);
        matching = table_.matching(match.key(), [&](const std::string &exe) { return match.matches(exe); });
    }
    // Apps such as Electron ones run several processes of the same program: the one whose parent runs
    // something else is the app itself.
    const auto isMatching = [&](std::int64_t pid) {
        return std::any_of(matching.begin(), matching.end(),
                           [&](const ProcessInfo &p) { return p.pid == pid; });
    };
    const ProcessInfo *best = nullptr;
    for (const ProcessInfo &candidate : matching) {
        if (!isMatching(ProcessTable::parentOf(procRoot, candidate.pid)) &&
            (!best || candidate.pid < best->pid))
            best = &candidate;
    }
    lastPid_.store(best ? best->pid : 0);
    if (!best)
        return std::nullopt;
    return answer(best->pid, best->executable);
}

QStringList DesktopFigmaApp::launchCommand(const DesktopEntry &entry) {
    // A Chromium-based client shows its page to the accessibility bus only with the switch.
    return RendererAccessibility::launchCommand(entry);
}

void DesktopFigmaApp::activate() {
    const std::optional<DesktopEntry> found = entry();
    if (!found)
        return;
    if (const std::optional<FigmaProcess> running = process()) {
        // Starting the entry again would start a second Figma with some clients: raise it, or leave it.
        if (!activateOverDBus(entryId()))
            raiseX11WindowOf(running->pid);
        return;
    }
    startDetached(launchCommand(*found), found->workingDirectory);
}

void DesktopFigmaApp::restart() {
    const std::optional<DesktopEntry> found = entry();
    if (!found)
        return;
    const QStringList command = launchCommand(*found);
    const QString workingDirectory = found->workingDirectory;
    const std::optional<FigmaProcess> running = process();
    if (!running) {
        startDetached(command, workingDirectory);
        return;
    }
    const qint64 pid = running->pid;
    const double startedAt = running->startedAt;
    // SIGTERM is the polite request: the clients save their state and quit as from their own menu. One
    // that asks the user something first may take a while; one that stays is not started twice.
    ::kill(pid_t(pid), SIGTERM);
    std::thread([pid, startedAt, command, workingDirectory] {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + minutes(2);
        // The same id with another start time is a new process: the old one is gone.
        while (alive(pid) && std::abs(startTimeOf(pid) - startedAt) < 1.0) {
            if (steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(milliseconds(100));
        }
        startDetached(command, workingDirectory);
    }).detach();
}

std::shared_ptr<FigmaApp> FigmaApp::system() {
    static const std::shared_ptr<FigmaApp> app =
        std::make_shared<DesktopFigmaApp>(DesktopFigmaApp::entryIdsFromEnvironment());
    return app;
}

} // namespace tessaron
