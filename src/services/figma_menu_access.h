#pragma once

#include <QString>
#include <QStringList>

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
