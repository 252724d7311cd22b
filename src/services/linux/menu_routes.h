#pragma once

#include <chrono>
#include <optional>

#include <QString>
#include <QStringList>

#include "services/linux/atspi_element.h"
#include "services/open_route.h"

namespace tessaron {

// The running client as the routes need it.
struct Client {
    qint64 pid = 0;
    QString executableName;
};

// The four routes into the "Plugins" menu (open_route.h), each as a look (does it reach "Plugins" now?)
// and a press of Plugins › Development › name. All run on the AtspiSession worker and block it.
namespace MenuRoutes {

// The client's application element.
std::optional<Element> application(const Client &client);

// The native menu bar, when it is showing.
std::optional<Element> showingMenuBar(const Element &app);
bool nativeHasPlugins(const Element &app);
bool nativePress(const Element &app, const QStringList &path);

// A menu bar that exists but is hidden: shown through its own action when it has one, else with Alt
// sent to the client's focused window. True once its "Plugins" item shows.
bool revealHiddenMenuBar(const Element &app);

// The page's "Plugins" menu item shows, after opening the page's main menu when it is closed.
bool webFindPlugins(const Element &app);
bool webPress(const Element &app, const QStringList &path);

// The page (a web document), when one is showing.
std::optional<Element> document(const Element &app);
// Focus on the page, Ctrl+/; true once a focused search box shows.
bool quickActionsOpen(const Element &app, const Element &document);
// With the box open: types the last element of path and chooses the entry of that name.
bool quickActionsRun(const Element &app, const QStringList &path);

// How long a route waits for the next level (a submenu, the box, its entries) to show up.
inline constexpr std::chrono::milliseconds levelWait{1500};

} // namespace MenuRoutes
} // namespace tessaron
