// Our own lookup rather than GIO's GDesktopAppInfo, which answers differently: it refuses an entry whose
// Exec program is missing (a client being installed or moved, and the entries of the tests), and it reads
// XDG_DATA_HOME and XDG_DATA_DIRS once per process, so a changed folder is never seen (checked with
// GLib 2.74: a second lookup after changing XDG_DATA_HOME still gave the first folder's entry).

#include "services/linux/desktop_entry.h"

#include "core/desktop_entry_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessaron {

namespace {

QString unescaped(const std::string &value) {
    return QString::fromStdString(DesktopEntryText::unescape(value));
}

QStringList qtWords(const std::vector<std::string> &words) {
    QStringList out;
    for (const std::string &word : words)
        out << QString::fromStdString(word);
    return out;
}

std::vector<std::string> stdWords(const QStringList &words) {
    std::vector<std::string> out;
    for (const QString &word : words)
        out.push_back(word.toStdString());
    return out;
}

} // namespace

QStringList xdgDataDirs() {
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    dirs << (home.isEmpty() ? QDir::homePath() + "/.local/share" : home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : system.split(':', Qt::SkipEmptyParts))
        dirs << dir;
    return dirs;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    auto keys = DesktopEntryText::mainGroup(std::string_view(text.constData(), std::size_t(text.size())));
    if (keys["Type"] != "Application" || keys["Hidden"] == "true")
        return std::nullopt;
    const QString tryExec = unescaped(keys["TryExec"]);
    if (!tryExec.isEmpty()) {
        const bool found = tryExec.startsWith('/') ? QFileInfo(tryExec).isExecutable()
                                                   : !QStandardPaths::findExecutable(tryExec).isEmpty();
        if (!found)
            return std::nullopt;
    }
    DesktopEntry entry;
    entry.path = path;
    entry.command = qtWords(DesktopEntryText::splitExec(keys["Exec"]));
    entry.workingDirectory = unescaped(keys["Path"]);
    if (entry.program().isEmpty())
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::find(const QString &id) {
    const std::vector<std::string> relative = DesktopEntryText::relativePaths(id.toStdString());
    for (const QString &dir : xdgDataDirs()) {
        for (const std::string &rel : relative) {
            const QString path = dir + "/applications/" + QString::fromStdString(rel);
            if (!QFileInfo(path).isFile())
                continue;
            // The first entry with this id hides the later ones, usable or not.
            return read(path);
        }
    }
    return std::nullopt;
}

QString DesktopEntry::program() const {
    return QString::fromStdString(DesktopEntryText::program(stdWords(command)));
}

} // namespace tessaron
