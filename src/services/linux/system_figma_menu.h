#pragma once

#include <memory>

#include "services/accessibility_gate.h"
#include "services/figma_app.h"
#include "services/figma_menu_access.h"

namespace tessaron {

// The real Figma menu access on Linux: the app through its desktop entry, the menus through AT-SPI2.
// Every libatspi call runs on one worker thread of the process; hasMenuBarItem and press block their
// caller until it answers, so call them off the main thread.
class SystemFigmaMenu final : public FigmaMenuAccess {
  public:
    explicit SystemFigmaMenu(std::shared_ptr<FigmaApp> app = FigmaApp::system(),
                             std::shared_ptr<AccessibilityGate> gate = AccessibilityGate::system());

    bool isTrusted() const override;
    bool figmaInstalled() const override;
    void activateFigma() override;
    bool hasMenuBarItem(const QString &title) override;
    bool press(const QStringList &path) override;

  private:
    std::shared_ptr<FigmaApp> app_;
    std::shared_ptr<AccessibilityGate> gate_;
};

} // namespace tessaron
