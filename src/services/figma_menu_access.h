#pragma once

#include <chrono>
#include <optional>

#include <QString>
#include <QStringList>

#include "services/open_route.h"

namespace tessaron {

// Everything that looks at or touches the Figma desktop app goes through this interface. Objects are
// shared (std::shared_ptr). activateFigma() is called on the main thread; the other operations may be
// called from any thread and may block (press retries sleep), so callers keep them off the main thread.
class FigmaMenuAccess {
  public:
    virtual ~FigmaMenuAccess() = default;

    // This process may drive other apps through the accessibility interface.
    virtual bool isTrusted() const = 0;
    // The Figma desktop app is installed.
    virtual bool figmaInstalled() const = 0;
    // Brings Figma to the front, starting it when it is not running; returns without waiting.
    virtual void activateFigma() = 0;
    // Figma's menu bar has a top-level item with exactly this title (no retries).
    virtual bool hasMenuBarItem(const QString &title) = 0;
    // From Figma's menu bar, finds and presses each titled element of path in turn; true only if every
    // element was found and pressed. An empty path is true once the menu bar can be read.
    virtual bool press(const QStringList &path) = 0;

    // The routes (open_route.h). A platform with the menu bar alone keeps these defaults, which are the
    // two operations above.

    // One look for a way into Figma's "Plugins" menu: the route that reaches it now, or nothing. May open
    // what is collapsed on the way (a page's main menu, a hidden menu bar); never closes what is open.
    virtual std::optional<OpenRoute> findPlugins() {
        if (hasMenuBarItem(QStringLiteral("Plugins")))
            return OpenRoute::nativeMenu;
        return std::nullopt;
    }
    // Presses the path through that route; true only if every element was found and pressed.
    virtual bool pressVia(OpenRoute, const QStringList &path) { return press(path); }
    // The running client cannot be driven from here as it is: it was started without what makes its
    // contents visible to the accessibility bus (it must be restarted), or the one way in left needs
    // keyboard events this session cannot make.
    virtual bool blocked() { return false; }
    // The route that last opened the plugin in the running client, if any.
    virtual std::optional<OpenRoute> lastRoute() const { return std::nullopt; }
    // The time the current attempt to open ends: a look that has not come back by then is given up.
    virtual void setDeadline(std::chrono::steady_clock::time_point) {}
};

// The inert implementation for previews: two fixed answers, touches nothing.
class NullMenu final : public FigmaMenuAccess {
  public:
    NullMenu(bool isTrusted, bool figmaInstalled) : isTrusted_(isTrusted), figmaInstalled_(figmaInstalled) {}

    bool isTrusted() const override { return isTrusted_; }
    bool figmaInstalled() const override { return figmaInstalled_; }
    void activateFigma() override {}
    bool hasMenuBarItem(const QString &) override { return false; }
    bool press(const QStringList &) override { return false; }

  private:
    bool isTrusted_;
    bool figmaInstalled_;
};

} // namespace tessaron
