#pragma once

#include <cstdint>

namespace tessaron {

// Whether the application shows up like a regular windowed program (taskbar entry, window in front)
// or lives in the tray only. Regular exactly while the setup window is open.
namespace AppPresence {

enum class Policy : std::uint8_t { regular = 0, accessory = 1 };

Policy policy(bool setupWindowOpen);

} // namespace AppPresence
} // namespace tessaron
