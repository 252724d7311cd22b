#pragma once

// `tessaron --debug-info`: what a bug report needs, gathered without a display and without starting the
// application (no window, no socket, no tray icon).

#include <filesystem>
#include <string>

namespace tessaron::DebugInfo {

// The report for the application binary at `appBinary` (whose resource folder holds the engine).
// Needs a QCoreApplication; asks the session bus with short time limits and runs `<engine> --version`.
std::string text(const std::filesystem::path &appBinary);

} // namespace tessaron::DebugInfo
