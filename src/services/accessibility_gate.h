#pragma once

#include <atomic>
#include <memory>

namespace tessaron {

// Reports and requests the permission to drive other apps through the accessibility interface.
// On Linux "granted" means: the accessibility bus is reachable and org.a11y.Status.IsEnabled is true.
class AccessibilityGate {
  public:
    virtual ~AccessibilityGate() = default;

    // Answers at once from the last known value (never blocks; safe on the main thread every second).
    virtual bool granted() const = 0;
    // Asks for the permission (on Linux: sets IsEnabled true) and opens the desktop's accessibility
    // settings when one is known. Returns at once.
    virtual void requestAndOpenSettings() = 0;

    // The one gate of this process, shared by the model and the Figma menu access.
    static std::shared_ptr<AccessibilityGate> system();
};

// An inert, scriptable gate for previews and tests.
class NullGate final : public AccessibilityGate {
  public:
    explicit NullGate(bool granted = false) : granted_(granted) {}

    bool granted() const override { return granted_; }
    void requestAndOpenSettings() override { ++requests_; }

    void setGranted(bool v) { granted_ = v; }
    int requests() const { return requests_; }

  private:
    std::atomic<bool> granted_;
    std::atomic<int> requests_{0};
};

} // namespace tessaron
