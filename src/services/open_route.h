#pragma once

#include <optional>

#include <QString>

namespace tessaron {

// The ways into a Figma client's "Plugins" menu, tried in this order:
// - nativeMenu: the client's own menu bar (Qt, GTK, an Electron app showing its native menu bar);
// - hiddenMenuBar: a native menu bar hidden until Alt is pressed (revealed first, then pressed as above);
// - webMenu: the menu the page draws itself (a browser-based client): its main-menu button, then
//   Plugins › Development › the plugin, as the page's own menu items;
// - quickActions: the client's quick-actions search (Ctrl+/), the plugin's name typed, its entry chosen.
enum class OpenRoute { nativeMenu, hiddenMenuBar, webMenu, quickActions };

// A short English name, for the diagnostics and the logs.
inline QString routeName(OpenRoute route) {
    switch (route) {
    case OpenRoute::nativeMenu:
        return QStringLiteral("menu bar");
    case OpenRoute::hiddenMenuBar:
        return QStringLiteral("hidden menu bar (Alt)");
    case OpenRoute::webMenu:
        return QStringLiteral("web menu");
    case OpenRoute::quickActions:
        return QStringLiteral("quick actions (Ctrl+/)");
    }
    return {};
}

// The route's name in the preferences: stable, unlike the English name.
inline QString routeId(OpenRoute route) {
    switch (route) {
    case OpenRoute::nativeMenu:
        return QStringLiteral("menu-bar");
    case OpenRoute::hiddenMenuBar:
        return QStringLiteral("hidden-menu-bar");
    case OpenRoute::webMenu:
        return QStringLiteral("web-menu");
    case OpenRoute::quickActions:
        return QStringLiteral("quick-actions");
    }
    return {};
}

inline std::optional<OpenRoute> routeFromId(const QString &id) {
    for (const OpenRoute route :
         {OpenRoute::nativeMenu, OpenRoute::hiddenMenuBar, OpenRoute::webMenu, OpenRoute::quickActions}) {
        if (routeId(route) == id)
            return route;
    }
    return std::nullopt;
}

// The preferences key that keeps the route that opened the plugin in a client, by the file name of the
// client's program.
inline QString routePreferenceKey(const QString &executableName) {
    return QStringLiteral("openRoute/") + executableName;
}

} // namespace tessaron
