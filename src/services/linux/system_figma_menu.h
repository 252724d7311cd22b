#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "services/accessibility_gate.h"
#include "services/figma_app.h"
#include "services/figma_menu_access.h"
#include "services/preferences.h"

namespace tessaron {

struct Client;

// The real Figma menu access on Linux: the app through its desktop entry, the menus through AT-SPI2,
// by the routes of open_route.h. Every libatspi call runs on one worker thread of the process; the
// looks and presses block their caller until it answers, so call them off the main thread.
class SystemFigmaMenu final : public FigmaMenuAccess {
  public:
    // The route that worked is kept in `preferences` (the next start tries it first too) when given.
    explicit SystemFigmaMenu(std::shared_ptr<FigmaApp> app = FigmaApp::system(),
                             std::shared_ptr<AccessibilityGate> gate = AccessibilityGate::system(),
                             std::optional<Preferences> preferences = std::nullopt);

    bool isTrusted() const override;
    bool figmaInstalled() const override;
    void activateFigma() override;
    // The native menu bar only (a showing one).
    bool hasMenuBarItem(const QString &title) override;
    bool press(const QStringList &path) override;

    // Tries the route that worked last for this client first, then the others in their order.
    std::optional<OpenRoute> findPlugins() override;
    bool pressVia(OpenRoute route, const QStringList &path) override;
    bool blocked() override;
    std::optional<OpenRoute> lastRoute() const override;
    void setDeadline(std::chrono::steady_clock::time_point deadline) override;

  private:
    std::optional<Client> client() const;
    // What one look may take: the time left of the attempt, within bounds.
    std::chrono::milliseconds lookLimit() const;

    std::shared_ptr<FigmaApp> app_;
    std::shared_ptr<AccessibilityGate> gate_;
    std::optional<Preferences> preferences_;
    // The route that opened the plugin, by client program (as kept in the preferences too).
    mutable std::mutex mutex_;
    std::map<QString, OpenRoute> worked_;
    // The last look saw a page and no menu, and this session makes no keyboard events.
    std::atomic<bool> needsKeys_{false};
    // When quick actions were last tried: a box that did not open is not asked for again at once.
    std::chrono::steady_clock::time_point lastQuickTry_{};
    // The end of the current attempt (none before the first: looks get the longest limit).
    std::atomic<std::chrono::steady_clock::time_point> deadline_{
        std::chrono::steady_clock::time_point::max()};
};

} // namespace tessaron
