#include "services/linux/renderer_accessibility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessaron {

namespace RendererAccessibility {

bool isChromiumExecutable(const QString &executablePath) {
    if (executablePath.isEmpty())
        return false;
    const QDir dir = QFileInfo(executablePath).absoluteDir();
    return dir.exists(QStringLiteral("chrome_100_percent.pak")) ||
           (dir.exists(QStringLiteral("resources.pak")) &&
            dir.exists(QStringLiteral("v8_context_snapshot.bin"))) ||
           dir.exists(QStringLiteral("resources/app.asar"));
}

bool isChromiumBased(const DesktopEntry &entry) {
    const QString program = entry.program();
    const QString path = program.startsWith('/') ? program : QStandardPaths::findExecutable(program);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (isChromiumExecutable(canonical))
        return true;
    // A sandboxed package starts the client through its launcher, whose folder says nothing; the
    // command names the package of the client.
    const QString name = QFileInfo(program).fileName();
    const bool launcher = name == QLatin1String("flatpak") || name == QLatin1String("snap") ||
                          path.startsWith(QLatin1String("/snap/bin/"));
    return launcher && entry.command.join(' ').contains(QLatin1String("figma"), Qt::CaseInsensitive);
}

bool hasSwitch(const QStringList &commandLine) {
    // Chromium rewrites its process title, which leaves the whole command line as one string with spaces.
    for (const QString &argument : commandLine) {
        for (const QString &word : argument.split(' ', Qt::SkipEmptyParts)) {
            if (word == switchName || word.startsWith(switchName + '='))
                return true;
        }
    }
    return false;
}

QStringList launchCommand(const DesktopEntry &entry) {
    QStringList command = entry.command;
    if (!command.isEmpty() && isChromiumBased(entry) && !hasSwitch(command))
        command << switchName;
    return command;
}

QStringList commandLineOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList words;
    for (const QByteArray &word : bytes.split('\0'))
        words << QString::fromLocal8Bit(word);
    return bytes.isEmpty() ? QStringList() : words;
}

bool runningWithout(qint64 pid) {
    QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (executable.endsWith(QLatin1String(" (deleted)")))
        executable.chop(10);
    if (!isChromiumExecutable(executable))
        return false;
    const QStringList commandLine = commandLineOf(pid);
    // A command line that cannot be read says nothing either way.
    return !commandLine.isEmpty() && !hasSwitch(commandLine);
}

} // namespace RendererAccessibility
} // namespace tessaron
