#include "services/linux/menu_routes.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "services/linux/atspi_session.h"
#include "services/linux/key_events.h"
#include "services/menu_search.h"

namespace tessaron::MenuRoutes {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Looks again every few milliseconds, taking in what the apps reported meanwhile, until `found` gives a
// value or `limit` has passed.
template <typename F> auto waitFor(F found, std::chrono::milliseconds limit) -> decltype(found()) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        if (auto value = found())
            return value;
        if (Clock::now() >= end)
            return {};
        std::this_thread::sleep_for(8ms);
    }
}

// The menu bar anywhere near the top of the app: application › window › menu bar in Qt, with one level
// more allowed for toolkits that wrap the bar in a filler. Menus and pages never hold it.
std::optional<Element> findMenuBar(const Element &app) {
    std::vector<Element> level = Atspi::childrenOf(app);
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<Element> next;
        for (const Element &e : level) {
            const AtspiRole role = Atspi::roleOf(e);
            if (role == ATSPI_ROLE_MENU_BAR)
                return e;
            if (role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_TOOL_BAR)
                continue;
            if (depth < 2) {
                for (Element &child : Atspi::childrenOf(e))
                    next.push_back(std::move(child));
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

// The bar found last, by app: a look and the press after it, and the next open, need not walk again.
std::mutex knownMutex;
std::map<std::string, Element> knownBars;
std::map<qint64, Element> knownApps;

std::optional<Element> menuBarOf(const Element &app) {
    {
        std::lock_guard lock(knownMutex);
        const auto known = knownBars.find(app.bus + app.path);
        if (known != knownBars.end() && Atspi::roleOf(known->second) == ATSPI_ROLE_MENU_BAR)
            return known->second;
    }
    std::optional<Element> bar = findMenuBar(app);
    if (bar) {
        std::lock_guard lock(knownMutex);
        if (knownBars.size() >= 16) // clients come and go: only the current ones matter
            knownBars.clear();
        knownBars.insert_or_assign(app.bus + app.path, *bar);
    }
    return bar;
}

MenuTree<Element> nativeTree(const Element &app) {
    return {[app] { return showingMenuBar(app); }, Atspi::childrenOf, Atspi::titleOf, Atspi::press};
}

// Qt leaves its menus open after a leaf fires; close them again from the innermost, as a user would
// expect. An item with a submenu toggles it, so it is pressed only while its menu is showing.
void closeMenus(const std::vector<Element> &pressed) {
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) {
        for (const Element &child : Atspi::childrenOf(*it)) {
            if (Atspi::roleOf(child) == ATSPI_ROLE_MENU && Atspi::hasState(child, ATSPI_STATE_SHOWING)) {
                Atspi::press(*it);
                break;
            }
        }
    }
}

bool isMenuItem(AtspiRole role) {
    return role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM ||
           role == ATSPI_ROLE_RADIO_MENU_ITEM || role == ATSPI_ROLE_MENU;
}

bool isButton(AtspiRole role) {
    return role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON ||
           role == ATSPI_ROLE_PUSH_BUTTON_MENU;
}

bool isTextBox(AtspiRole role) {
    return role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_COMBO_BOX || role == ATSPI_ROLE_TEXT ||
           role == ATSPI_ROLE_PASSWORD_TEXT;
}

bool isEntryOfList(AtspiRole role) {
    return role == ATSPI_ROLE_LIST_ITEM || role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_TABLE_ROW ||
           role == ATSPI_ROLE_TREE_ITEM;
}

// The first showing menu item of that title under `root`.
std::optional<Element> showingMenuItem(const Element &root, const QString &title) {
    std::optional<Atspi::Seen> found = Atspi::firstShowing(
        root, [&](const Atspi::Seen &s) { return isMenuItem(s.role) && Atspi::titleOf(s.element) == title; });
    if (!found)
        return std::nullopt;
    return std::move(found->element);
}

std::optional<Element> firstOfRole(const Element &root, AtspiRole role) {
    std::optional<Atspi::Seen> found =
        Atspi::firstShowing(root, [&](const Atspi::Seen &s) { return s.role == role; });
    if (!found)
        return std::nullopt;
    return std::move(found->element);
}

// The page's "Plugins" item found by the last look, by app: the press after it starts there.
std::map<std::string, Element> knownPlugins;

void rememberPlugins(const Element &app, const Element &item) {
    std::lock_guard lock(knownMutex);
    if (knownPlugins.size() >= 16)
        knownPlugins.clear();
    knownPlugins.insert_or_assign(app.bus + app.path, item);
}

std::optional<Element> rememberedPlugins(const Element &app, const QString &title) {
    std::optional<Element> item;
    {
        std::lock_guard lock(knownMutex);
        const auto known = knownPlugins.find(app.bus + app.path);
        if (known != knownPlugins.end())
            item = known->second;
    }
    if (item && Atspi::isShowing(*item) && Atspi::titleOf(*item) == title)
        return item;
    return std::nullopt;
}

// Opening a collapsed part: the verbs of buttons and submenu items, named or default.
const QStringList &openActions() {
    static const QStringList names = {QStringLiteral("open"),   QStringLiteral("showmenu"),
                                      QStringLiteral("press"),  QStringLiteral("click"),
                                      QStringLiteral("toggle"), QStringLiteral("activate"),
                                      QStringLiteral("select")};
    return names;
}

} // namespace

std::optional<Element> application(const Client &client) {
    {
        // Still the same process on the same connection: no walk through every app on the desktop.
        std::lock_guard lock(knownMutex);
        const auto known = knownApps.find(client.pid);
        if (known != knownApps.end() && AtspiSession::instance().processOf(known->second.bus) == client.pid)
            return known->second;
    }
    std::optional<Element> app = Atspi::applicationOf(client.pid, client.executableName);
    if (app) {
        std::lock_guard lock(knownMutex);
        if (knownApps.size() >= 16)
            knownApps.clear();
        knownApps.insert_or_assign(client.pid, *app);
    }
    return app;
}

std::optional<Element> showingMenuBar(const Element &app) {
    std::optional<Element> bar = menuBarOf(app);
    if (bar && !Atspi::isShowing(*bar))
        return std::nullopt;
    return bar;
}

bool nativeHasPlugins(const Element &app) {
    return MenuSearch::hasTopLevel(nativeTree(app), QStringLiteral("Plugins"));
}

bool nativePress(const Element &app, const QStringList &path) {
    std::vector<Element> pressed;
    const bool done = MenuSearch::pressPath(nativeTree(app), path, MenuSearch::blockingSleep, &pressed);
    if (done && !pressed.empty())
        closeMenus(std::vector<Element>(pressed.begin(), pressed.end() - 1));
    return done;
}

bool revealHiddenMenuBar(const Element &app) {
    const std::optional<Element> bar = menuBarOf(app);
    if (!bar || Atspi::isShowing(*bar))
        return false;
    static const QStringList revealActions = {QStringLiteral("show"), QStringLiteral("activate"),
                                              QStringLiteral("press")};
    if (!(Atspi::actionIndex(*bar, revealActions) && Atspi::doAction(*bar, revealActions))) {
        if (!KeyEvents::available())
            return false;
        // Alt goes to the window with the keyboard focus: give it to the client's window first.
        for (const Element &window : Atspi::childrenOf(app)) {
            if (Atspi::isShowing(window) && Atspi::grabFocus(window))
                break;
        }
        if (!KeyEvents::tap(KeyEvents::altKey))
            return false;
    }
    return waitFor([&] { return Atspi::isShowing(*bar) && nativeHasPlugins(app); }, levelWait);
}

bool webFindPlugins(const Element &app) {
    const QString plugins = QStringLiteral("Plugins");
    // One walk, which stops at a showing "Plugins" item or at the page's "Main menu" button (a button
    // that opens a menu); without either, a button named "… menu" will do.
    std::optional<Element> mainMenu;
    std::optional<Element> namedMenu;
    const std::optional<Atspi::Seen> found = Atspi::firstShowing(app, [&](const Atspi::Seen &s) {
        if (isMenuItem(s.role))
            return Atspi::titleOf(s.element) == plugins;
        if (!isButton(s.role) || !s.states.has(ATSPI_STATE_HAS_POPUP))
            return false;
        const QString title = Atspi::titleOf(s.element);
        if (title.compare(QLatin1String("Main menu"), Qt::CaseInsensitive) == 0) {
            mainMenu = s.element;
            return true;
        }
        if (!namedMenu && title.contains(QLatin1String("menu"), Qt::CaseInsensitive))
            namedMenu = s.element;
        return false;
    });
    if (found && !mainMenu) {
        rememberPlugins(app, found->element);
        return true;
    }
    const std::optional<Element> button = mainMenu ? mainMenu : namedMenu;
    if (!button)
        return false;
    // A main menu that is open already stays open: pressing its toggle again would close it. (A page
    // that does not mark its open menu as expanded has it closed here and opened again by the next look.)
    if (!Atspi::hasState(*button, ATSPI_STATE_EXPANDED) && !Atspi::doAction(*button, openActions()))
        return false;
    const std::optional<Element> item = waitFor([&] { return showingMenuItem(app, plugins); }, levelWait);
    if (item)
        rememberPlugins(app, *item);
    return item.has_value();
}

bool webPress(const Element &app, const QStringList &path) {
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QString &title = path[i];
        std::optional<Element> item = i == 0 ? rememberedPlugins(app, title) : std::nullopt;
        if (!item)
            item = waitFor([&] { return showingMenuItem(app, title); }, levelWait);
        if (!item)
            return false;
        if (i == path.size() - 1) {
            // A page may take its menu away while the action is still being answered, which then reads
            // as a failure; an item that went away with its menu was pressed.
            return Atspi::press(*item) || !waitFor([&] { return Atspi::isShowing(*item); }, 0ms);
        }
        // Whether the submenu opened shows in the next level appearing; a page may answer the action
        // itself either way.
        if (!Atspi::hasState(*item, ATSPI_STATE_EXPANDED))
            Atspi::doAction(*item, openActions());
    }
    return true;
}

std::optional<Element> document(const Element &app) {
    return firstOfRole(app, ATSPI_ROLE_DOCUMENT_WEB);
}

bool quickActionsOpen(const Element &app, const Element &document) {
    if (!KeyEvents::available())
        return false;
    // The keys go to the window that holds the keyboard focus.
    Atspi::grabFocus(document);
    if (!KeyEvents::tapWithControl(KeyEvents::slashKey))
        return false;
    return waitFor(
        [&] {
            return Atspi::firstShowing(app,
                                       [](const Atspi::Seen &s) {
                                           return isTextBox(s.role) && s.states.has(ATSPI_STATE_FOCUSED);
                                       })
                .has_value();
        },
        levelWait);
}

bool quickActionsRun(const Element &app, const QStringList &path) {
    if (path.isEmpty())
        return false;
    const QString name = path.last();
    // Replace whatever the box holds with the name.
    if (!KeyEvents::tapWithControl(KeyEvents::aKey) || !KeyEvents::type(name))
        return false;
    const std::optional<Atspi::Seen> entry = waitFor(
        [&] {
            return Atspi::firstShowing(app, [&](const Atspi::Seen &s) {
                return isEntryOfList(s.role) && Atspi::titleOf(s.element) == name;
            });
        },
        levelWait);
    if (!entry) {
        KeyEvents::tap(KeyEvents::escapeKey);
        return false;
    }
    // The highlighted entry runs with Enter, as a user would; another one by its own action.
    if (entry->states.has(ATSPI_STATE_SELECTED))
        return KeyEvents::tap(KeyEvents::returnKey);
    return Atspi::press(entry->element);
}

} // namespace tessaron::MenuRoutes
