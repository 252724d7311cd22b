#pragma once

#include <functional>
#include <vector>

#include <QString>

typedef struct _AtspiAccessible AtspiAccessible;

namespace tessaron::testing {

// One object of the accessibility tree as a screen reader reads it, through libatspi. Every answer is
// asked of the application at the time of the call: nothing is cached, so a tree that changed is seen
// as it is now. A failed call reads as empty (no name, no children, no state).
class A11yNode {
  public:
    A11yNode() = default;
    // Takes over the reference the caller holds.
    explicit A11yNode(AtspiAccessible *owned) : node_(owned) {}
    A11yNode(const A11yNode &other);
    A11yNode &operator=(const A11yNode &other);
    ~A11yNode();

    // The desktop of the accessibility bus this process is connected to: the applications are its children.
    static A11yNode desktop();

    bool valid() const { return node_ != nullptr; }
    QString name() const;
    QString description() const;
    int role() const; // an AtspiRole
    int processId() const;
    // Showing on screen (an object on a hidden part of a window is not).
    bool showing() const;
    bool enabled() const;
    std::vector<A11yNode> children() const;
    // Every showing object below this one that `match` accepts, in tree order.
    std::vector<A11yNode> findShowing(const std::function<bool(const A11yNode &)> &match) const;
    // Runs the object's action of this name ("Press" for a push button); false when it has none or the
    // call failed.
    bool doAction(const QString &actionName) const;

  private:
    AtspiAccessible *node_ = nullptr;
};

// Connects libatspi to the accessibility bus of this process's environment (start the private desktop
// first) with calls that give up after `callTimeoutMs`.
bool connectToA11yBus(int callTimeoutMs);

} // namespace tessaron::testing
