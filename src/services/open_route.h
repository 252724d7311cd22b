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

// Each route's name in the preferences (stable) and its short English name (diagnostics and logs).
struct OpenRouteNames {
    OpenRoute route;
    const char *id;
    const char *name;
};
inline constexpr OpenRouteNames openRouteNames[] = {
    {OpenRoute::nativeMenu, "menu-bar", "menu bar"},
    {OpenRoute::hiddenMenuBar, "hidden-menu-bar", "hidden menu bar (Alt)"},
    {OpenRoute::webMenu, "web-menu", "web menu"},
    {OpenRoute::quickActions, "quick-actions", "quick actions (Ctrl+/)"},
};

// Every route is in the table.
inline const OpenRouteNames &namesOf(OpenRoute route) {
    for (const OpenRouteNames &n : openRouteNames)
        if (n.route == route)
            return n;
    return openRouteNames[0];
}

inline QString routeName(OpenRoute route) {
    return QLatin1String(namesOf(route).name);
}

inline QString routeId(OpenRoute route) {
    return QLatin1String(namesOf(route).id);
}

inline std::optional<OpenRoute> routeFromId(const QString &id) {
    for (const OpenRouteNames &n : openRouteNames)
        if (id == QLatin1String(n.id))
            return n.route;
    return std::nullopt;
}

// The preferences key that keeps the route that opened the plugin in a client, by the file name of the
// client's program.
inline QString routePreferenceKey(const QString &executableName) {
    return QStringLiteral("openRoute/") + executableName;
}

} // namespace tessaron
