#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace tessaron {

// The parts of a desktop entry (freedesktop.org Desktop Entry format) needed to find and start an app.
// The text is read by core/desktop_entry_text, as the engine reads it.
struct DesktopEntry {
    QString path;
    // Exec split into words with the field codes (%u, %F, …) removed (DesktopEntryText::splitExec).
    QStringList command;
    QString workingDirectory;

    // The entry's program with "env NAME=value …" in front of it skipped.
    QString program() const;

    // The entry for `id` ("name.desktop", or "vendor-name.desktop" under applications/vendor/) in the
    // first XDG data dir that has it: XDG_DATA_HOME, then XDG_DATA_DIRS. Nothing when no dir has a
    // usable one (an application entry with an Exec, not hidden, whose TryExec, if any, exists).
    static std::optional<DesktopEntry> find(const QString &id);
    static std::optional<DesktopEntry> read(const QString &path);
};

// XDG_DATA_HOME (or ~/.local/share), then XDG_DATA_DIRS (or /usr/local/share:/usr/share).
QStringList xdgDataDirs();

} // namespace tessaron
