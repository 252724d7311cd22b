#pragma once

#include <QString>
#include <QStringList>

#include "services/linux/desktop_entry.h"

namespace tessaron {

// Chromium-based clients (Electron apps, Chromium itself) show their page to the accessibility bus only
// when started with the renderer accessibility switch, and only when the desktop's accessibility was on
// at that moment. These helpers decide whether a client is one of them, how to start it so it can be
// pressed, and whether a running one was started that way.
namespace RendererAccessibility {

inline const QString switchName = QStringLiteral("--force-renderer-accessibility");

// The executable's folder holds Chromium's resource packs or an Electron app archive.
bool isChromiumExecutable(const QString &executablePath);

// The entry starts a Chromium-based client: its program (followed through links) is one, or it runs a
// sandboxed package (Flatpak, snap) of a Figma client for Linux, all of which are Electron apps.
bool isChromiumBased(const DesktopEntry &entry);

// The entry's command line, with the switch added at the end for a Chromium-based client that lacks it.
QStringList launchCommand(const DesktopEntry &entry);

// The command line has the switch (alone or with a value).
bool hasSwitch(const QStringList &commandLine);

// The process's command line as the kernel keeps it; empty when it cannot be read.
QStringList commandLineOf(qint64 pid);

// A running Chromium-based client (by its executable) that was started without the switch: its page
// stays invisible to the accessibility bus until it is restarted.
bool runningWithout(qint64 pid);

} // namespace RendererAccessibility
} // namespace tessaron
