#include "services/linux/desktop_figma_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include "services/linux/renderer_accessibility.h"

namespace tessaron {

namespace {

// What a process runs, as the kernel tells it; empty when it is not ours to see.
QString executableOf(qint64 pid) {
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return target;
}

qint64 parentOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (comm) state ppid …": comm may hold spaces and parentheses, so read after the last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

struct ProgramMatch {
    QString canonicalPath;
    // Set only where the entry starts the app through a link to some other program (a snap's
    // /snap/bin/<name> runs /usr/bin/snap): then the app's own executable is known by its name alone.
    QString fileName;

    bool matches(const QString &executable) const {
        if (executable.isEmpty())
            return false;
        return executable == canonicalPath ||
               (!fileName.isEmpty() && QFileInfo(executable).fileName() == fileName);
    }
};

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

DesktopFigmaApp::DesktopFigmaApp(QStringList entryIds) : entryIds_(std::move(entryIds)) {}

QStringList DesktopFigmaApp::entryIdsFromEnvironment() {
    QString id = qEnvironmentVariable("TESSARON_FIGMA_APP").trimmed();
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

std::optional<FigmaProcess> DesktopFigmaApp::process() const {
    const std::optional<DesktopEntry> found = entry();
    if (!found)
        return std::nullopt;
    const ProgramMatch match = matcherFor(*found);
    const auto answer = [](qint64 pid, const QString &executable) {
        return FigmaProcess{pid, QFileInfo(executable).fileName()};
    };

    if (const qint64 last = lastPid_.load(); last > 0) {
        const QString executable = executableOf(last);
        if (match.matches(executable))
            return answer(last, executable);
    }

    // Apps such as Electron ones run several processes of the same program: the one whose parent runs
    // something else is the app itself.
    QHash<qint64, QString> matching;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString executable = executableOf(pid);
        if (match.matches(executable))
            matching.insert(pid, executable);
    }
    qint64 best = 0;
    for (auto it = matching.cbegin(); it != matching.cend(); ++it) {
        if (!matching.contains(parentOf(it.key())) && (best == 0 || it.key() < best))
            best = it.key();
    }
    lastPid_.store(best);
    if (best == 0)
        return std::nullopt;
    return answer(best, matching.value(best));
}

void DesktopFigmaApp::activate() {
    const std::optional<DesktopEntry> found = entry();
    if (!found)
        return;
    if (const std::optional<FigmaProcess> running = process()) {
        // X11 has a standard way to ask the window manager to raise a window. Where it is not at hand
        // (Wayland), starting the entry again asks the single-instance Figma clients to show themselves.
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (!qEnvironmentVariableIsEmpty("DISPLAY") && !xdotool.isEmpty()) {
            QProcess raise;
            raise.setProgram(xdotool);
            raise.setArguments({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"), QString::number(running->pid),
                                QStringLiteral("windowactivate")});
            raise.setStandardOutputFile(QProcess::nullDevice());
            raise.setStandardErrorFile(QProcess::nullDevice());
            raise.startDetached();
            return;
        }
    }
    // A Chromium-based client shows its page to the accessibility bus only with the switch.
    QStringList args = RendererAccessibility::launchCommand(*found);
    const QString program = args.takeFirst();
    QProcess::startDetached(program, args, found->workingDirectory);
}

std::shared_ptr<FigmaApp> FigmaApp::system() {
    static const std::shared_ptr<FigmaApp> app =
        std::make_shared<DesktopFigmaApp>(DesktopFigmaApp::entryIdsFromEnvironment());
    return app;
}

} // namespace tessaron
