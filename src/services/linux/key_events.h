#pragma once

#include <QString>

namespace tessaron {

// Keyboard events made through the accessibility bus (its registry sends them with XTest, so they reach
// the window that holds the keyboard focus). Worker thread of AtspiSession only, except available().
namespace KeyEvents {

// An X server is at hand (X11, or XWayland under Wayland): the only place the events can be made.
bool available();
// Presses and releases one key, by its X keysym.
bool tap(unsigned long keysym);
// The key with Control held.
bool tapWithControl(unsigned long keysym);
// Types the text as keystrokes.
bool type(const QString &text);

inline constexpr unsigned long altKey = 0xffe9;    // Alt_L
inline constexpr unsigned long returnKey = 0xff0d; // Return
inline constexpr unsigned long escapeKey = 0xff1b; // Escape
inline constexpr unsigned long slashKey = 0x2f;    // slash
inline constexpr unsigned long aKey = 0x61;        // a

} // namespace KeyEvents
} // namespace tessaron
