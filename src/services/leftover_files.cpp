#include "services/leftover_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include "services/atomic_file.h"
#include "services/linux/system_login_item.h"
#include "services/preferences.h"
#include "services/settings.h"

namespace tessaron::LeftoverFiles {
namespace {

constexpr qint64 emptyLockStaleMs = 2000;

bool processGone(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A QLockFile lock file holds "<pid>\n<application>\n<host>\n…".
bool staleLock(const QFileInfo &lock) {
    QFile file(lock.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.isEmpty() || lines.first().trimmed().isEmpty())
        return lock.lastModified().msecsTo(QDateTime::currentDateTime()) > emptyLockStaleMs;
    bool isNumber = false;
    const qint64 pid = lines.first().trimmed().toLongLong(&isNumber);
    const QByteArray host = lines.size() > 2 ? lines[2].trimmed() : QByteArray();
    const bool thisHost = host.isEmpty() || host == QSysInfo::machineHostName().toUtf8();
    return isNumber && thisHost && processGone(pid);
}

} // namespace

int removeStaleStoreLocks(const QString &iniPath) {
    const QFileInfo ini(iniPath);
    const QString lockName = ini.fileName() + QLatin1String(".lock");
    QDir folder = ini.dir();
    int removed = 0;
    // The deepest ".rmlock" first, so that no removal leaves a newer one behind it.
    QFileInfoList locks = folder.entryInfoList({lockName + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    std::sort(locks.begin(), locks.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.fileName().size() > b.fileName().size();
    });
    for (const QFileInfo &lock : locks) {
        QString rest = lock.fileName().mid(lockName.size());
        while (rest.startsWith(QLatin1String(".rmlock")))
            rest.remove(0, 7);
        if (!rest.isEmpty())
            continue; // not one of the store's lock files
        if (staleLock(lock) && QFile::remove(lock.filePath()))
            ++removed;
    }
    // The store writes "<name>.XXXXXX" and renames it over the file only while it holds the lock; with no
    // lock left, such a file is what a writer killed half-way left behind.
    if (!QFileInfo::exists(folder.filePath(lockName))) {
        const QString temporary = ini.fileName() + QLatin1String(".??????");
        for (const QFileInfo &left : folder.entryInfoList({temporary}, QDir::Files | QDir::Hidden))
            if (QFile::remove(left.filePath()))
                ++removed;
    }
    return removed;
}

int sweep(const Folders &folders) {
    int removed = removeStaleTemporaries(folders.home) + removeStaleTemporaries(folders.autostart);
    if (!folders.preferencesFile.isEmpty()) {
        removed += removeStaleTemporaries(QFileInfo(folders.preferencesFile).path().toStdString());
        removed += removeStaleStoreLocks(folders.preferencesFile);
    }
    return removed;
}

Folders applicationFolders() {
    return {std::filesystem::path(QDir::homePath().toStdString()) / Settings::homeFolder,
            SystemLoginItem::entryFile().parent_path(), Preferences::standard().filePath()};
}

} // namespace tessaron::LeftoverFiles
