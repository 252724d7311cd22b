#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <QString>
#include <QStringList>

namespace tessaron {

// The four element operations the menu search needs from a platform. Each is a plain answer: no menu
// bar is nothing, an unreadable element has no children and the empty title, a failed press is false.
template <typename Element> struct MenuTree {
    std::function<std::optional<Element>()> menuBar;
    std::function<std::vector<Element>(const Element &)> children;
    std::function<QString(const Element &)> title;
    std::function<bool(const Element &)> press;
};

namespace MenuSearch {

inline constexpr int attempts = 15;
inline constexpr std::chrono::milliseconds retryPause{100};

using Sleep = std::function<void(std::chrono::milliseconds)>;
inline void blockingSleep(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
}

// The element titled exactly `title` inside `element`, two levels deep: each child, then that child's
// own children, before the next child.
template <typename E> std::optional<E> find(const MenuTree<E> &tree, const E &element, const QString &title) {
    for (const E &child : tree.children(element)) {
        if (tree.title(child) == title)
            return child;
        for (const E &grandchild : tree.children(child)) {
            if (tree.title(grandchild) == title)
                return grandchild;
        }
    }
    return std::nullopt;
}

// The menu bar has a direct child titled exactly `title`. One look, no retries.
template <typename E> bool hasTopLevel(const MenuTree<E> &tree, const QString &title) {
    const std::optional<E> bar = tree.menuBar();
    if (!bar)
        return false;
    for (const E &child : tree.children(*bar)) {
        if (tree.title(child) == title)
            return true;
    }
    return false;
}

// From the menu bar, finds (up to `attempts` times, sleeping `retryPause` after each miss) and presses
// each titled element of `path`, each search starting at the element pressed before. A failed press is
// not retried. `pressed`, when given, receives the elements pressed, in order, whatever the result.
template <typename E>
bool pressPath(const MenuTree<E> &tree, const QStringList &path, const Sleep &sleep = blockingSleep,
               std::vector<E> *pressed = nullptr) {
    std::optional<E> current = tree.menuBar();
    if (!current)
        return false;
    for (const QString &title : path) {
        std::optional<E> found;
        for (int attempt = 0; attempt < attempts && !found; ++attempt) {
            found = find(tree, *current, title);
            if (!found)
                sleep(retryPause);
        }
        if (!found || !tree.press(*found))
            return false;
        if (pressed)
            pressed->push_back(*found);
        current = std::move(found);
    }
    return true;
}

} // namespace MenuSearch
} // namespace tessaron
