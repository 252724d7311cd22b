#pragma once

// One logging category per service, for bug reports. All are silent by default (the app writes no log
// file and prints nothing); `tessaron --verbose` or the standard QT_LOGGING_RULES turn them on, e.g.
//   QT_LOGGING_RULES='tessaron.socket.debug=true' tessaron
//   QT_LOGGING_RULES='tessaron.*=true' tessaron

#include <QLoggingCategory>

namespace tessaron {

Q_DECLARE_LOGGING_CATEGORY(logEngine)        // tessaron.engine: engine runs
Q_DECLARE_LOGGING_CATEGORY(logSocket)        // tessaron.socket: the command socket
Q_DECLARE_LOGGING_CATEGORY(logAccessibility) // tessaron.accessibility: the accessibility bus, Figma's menus
Q_DECLARE_LOGGING_CATEGORY(logNetwork)       // tessaron.network: telemetry and the update check
Q_DECLARE_LOGGING_CATEGORY(logPreferences)   // tessaron.preferences: the preferences and the user's files

namespace Log {

// Turns every category above on, at every level (what --verbose does). QT_LOGGING_RULES still wins.
void enableAll();

} // namespace Log

} // namespace tessaron
