#pragma once

#include <filesystem>
#include <string>

#include "services/login_item.h"

namespace tessaron {

// Launch at login through XDG autostart: the entry tessaron.desktop in $XDG_CONFIG_HOME/autostart
// (default ~/.config/autostart) whose Exec is the running application ($APPIMAGE when set, so an
// AppImage starts itself rather than its mount point). Keeps no state: the file is the only truth.
class SystemLoginItem : public LoginItem {
  public:
    // Enabled: the entry exists, starts this application, and is neither Hidden nor switched off
    // through X-GNOME-Autostart-enabled=false.
    bool isEnabled() const override;
    // true: writes the entry atomically unless already enabled (then touches nothing).
    // false: removes the entry; fails with std::runtime_error when it is not enabled.
    void setEnabled(bool on) override;

    // The autostart entry's location, from the environment at the moment of the call.
    static std::filesystem::path entryFile();
    // The absolute path of the program the entry starts.
    static std::filesystem::path applicationPath();
    // The whole entry for `program`. Throws std::invalid_argument for a path a desktop entry cannot hold.
    static std::string entryText(const std::filesystem::path &program);
};

} // namespace tessaron
