#pragma once

#include <QString>

namespace tessaron {

// Routes that bring a running app to the front without starting anything. Each answers whether it
// found something to ask; none waits for the app.

// org.freedesktop.Application.Activate on the session bus, when a client owns the well-known name
// that its desktop entry id gives ("org.example.App.desktop" → org.example.App).
bool activateOverDBus(const QString &desktopEntryId);

// On X11: asks the window manager (_NET_ACTIVE_WINDOW) to activate the top-level window whose
// _NET_WM_PID is `pid`; without a window manager the window is raised directly.
bool raiseX11WindowOf(qint64 pid);

} // namespace tessaron
