#pragma once

#include <filesystem>

#include <QString>

namespace tessaron {

// What writes cut short by a crash or kill -9 leave in the folders the application writes to, removed
// at the next start.
namespace LeftoverFiles {

// The lock files the preferences store (QSettings, through QLockFile) leaves beside `iniPath` when its
// writer dies: "<file>.lock" and the ".rmlock" files of its stale-lock removal. A lock goes when the
// process it names on this host is gone, or when it is empty (its writer died before filling it) and
// older than two seconds (QLockFile fills it right after creating it). Yields how many were removed.
int removeStaleStoreLocks(const QString &iniPath);

// Sweeps ~/.tessaron and the autostart folder (temporary files of writeFileAtomically whose writer is
// gone) and the preferences folder (the same, and the store's stale locks).
struct Folders {
    std::filesystem::path home;      // ~/.tessaron
    std::filesystem::path autostart; // $XDG_CONFIG_HOME/autostart
    QString preferencesFile;         // the standard store's INI file
};
int sweep(const Folders &folders);

// The application's own folders, from the environment at the moment of the call.
Folders applicationFolders();

} // namespace LeftoverFiles
} // namespace tessaron
