#pragma once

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

} // namespace tessaron
