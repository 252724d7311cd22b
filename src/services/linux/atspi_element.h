#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <atspi/atspi-constants.h>

#include <QString>
#include <QStringList>

namespace tessaron {

// An accessible object on the accessibility bus: the app's connection and the object's path. Read and
// pressed on the AtspiSession worker only; every reader is a plain answer: an unreadable element has no
// children, the empty title, the invalid role and no states.
struct Element {
    std::string bus;
    std::string path;
    bool operator==(const Element &) const = default;
};

namespace Atspi {

// Bounds the walk through a large tree (a web app's window holds thousands of nodes).
inline constexpr int maxChildren = 200;

// The registry's root: its children are the apps.
Element desktop();

std::vector<Element> childrenOf(const Element &e);
QString titleOf(const Element &e);
AtspiRole roleOf(const Element &e);

// The element's states as the app reports them (nothing when unreadable).
struct States {
    std::uint64_t bits = 0;
    bool has(AtspiStateType state) const { return state < 64 && (bits >> state) & 1; }
};
States statesOf(const Element &e);
bool hasState(const Element &e, AtspiStateType state);
// SHOWING and not DEFUNCT: on screen now.
bool isShowing(const Element &e);

// The index of the first action whose name (any case) is in `preferred`, in the order of that list; else
// action 0 when the element has any action.
std::optional<int> actionIndex(const Element &e, const QStringList &preferred);
// Runs that action; false for an element without actions, or disabled (a disabled item accepts the
// action and then does nothing, which must count as a failed press).
bool doAction(const Element &e, const QStringList &preferred);

// The action names a press looks for: Qt's "Press" (leaves) and "ShowMenu" (items with a submenu), GTK's
// "click" and "activate", Chromium's verbs for buttons, menu items and options ("press", "open", "select",
// "click", "activate").
const QStringList &pressActions();
bool press(const Element &e);

// Gives the element the keyboard focus (and its window, where the window manager allows it).
bool grabFocus(const Element &e);

// An element seen on a walk, with what every search reads anyway. Its title costs one more call per
// element, so a search reads it (titleOf) only for the roles it looks for.
struct Seen {
    Element element;
    AtspiRole role;
    States states;
};

// The first showing element under `root` (itself excluded) that `wanted` accepts, depth first, skipping
// the subtrees of elements that are not showing (and of canvases and images, which hold nothing to
// press) and giving up after `limit` elements: a search of what is on screen now.
std::optional<Seen> firstShowing(const Element &root, const std::function<bool(const Seen &)> &wanted,
                                 int limit = 3000);

// The application on the accessibility desktop whose process is `pid`; else the first whose name is
// `name` (when given).
std::optional<Element> applicationOf(qint64 pid, const QString &name);

} // namespace Atspi
} // namespace tessaron
