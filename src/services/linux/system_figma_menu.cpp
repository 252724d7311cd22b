#include "services/linux/system_figma_menu.h"

#include <optional>
#include <vector>

#include <atspi/atspi.h>

#include <QCoreApplication>
#include <QThread>

#include "services/linux/atspi_session.h"
#include "services/menu_search.h"

namespace tessaron {

namespace {

// An owned reference to an accessible object. Made, copied and dropped on the libatspi worker only.
class Element {
  public:
    explicit Element(AtspiAccessible *adopted) : p_(adopted) {}
    Element(const Element &o) : p_(o.p_ ? static_cast<AtspiAccessible *>(g_object_ref(o.p_)) : nullptr) {}
    Element(Element &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Element &operator=(Element o) {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Element() {
        if (p_)
            g_object_unref(p_);
    }
    AtspiAccessible *get() const { return p_; }

  private:
    AtspiAccessible *p_;
};

// Bounds the walk through a large tree (a web app's window holds thousands of nodes).
constexpr int maxChildren = 200;

std::vector<Element> childrenOf(const Element &e) {
    std::vector<Element> out;
    GError *error = nullptr;
    const int count = atspi_accessible_get_child_count(e.get(), &error);
    if (error) {
        g_error_free(error);
        return out;
    }
    for (int i = 0; i < count && i < maxChildren; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(e.get(), i, &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        if (child)
            out.emplace_back(child);
    }
    return out;
}

QString titleOf(const Element &e) {
    GError *error = nullptr;
    gchar *name = atspi_accessible_get_name(e.get(), &error);
    if (error) {
        g_error_free(error);
        return {};
    }
    const QString title = QString::fromUtf8(name ? name : "");
    g_free(name);
    return title;
}

AtspiRole roleOf(const Element &e) {
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(e.get(), &error);
    if (error) {
        g_error_free(error);
        return ATSPI_ROLE_INVALID;
    }
    return role;
}

bool hasState(const Element &e, AtspiStateType state) {
    AtspiStateSet *states = atspi_accessible_get_state_set(e.get());
    if (!states)
        return false;
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

// The element's press action: Qt names it "Press" (leaves) or "ShowMenu" (items with a submenu); GTK
// and Chromium name it "click".
std::optional<int> pressActionOf(AtspiAction *action) {
    GError *error = nullptr;
    const int count = atspi_action_get_n_actions(action, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    for (int i = 0; i < count; ++i) {
        gchar *name = atspi_action_get_action_name(action, i, &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        const QString n = QString::fromUtf8(name ? name : "").toLower();
        g_free(name);
        if (n == QLatin1String("press") || n == QLatin1String("showmenu") || n == QLatin1String("click") ||
            n == QLatin1String("activate"))
            return i;
    }
    return count > 0 ? std::optional<int>(0) : std::nullopt;
}

bool pressElement(const Element &e) {
    // A disabled item accepts the action and then does nothing; it must count as a failed press.
    if (!hasState(e, ATSPI_STATE_ENABLED) && !hasState(e, ATSPI_STATE_SENSITIVE))
        return false;
    AtspiAction *action = atspi_accessible_get_action_iface(e.get());
    if (!action)
        return false;
    bool pressed = false;
    if (const std::optional<int> index = pressActionOf(action)) {
        GError *error = nullptr;
        pressed = atspi_action_do_action(action, *index, &error);
        if (error) {
            g_error_free(error);
            pressed = false;
        }
    }
    g_object_unref(action);
    return pressed;
}

// The running app on the accessibility desktop: by process id first, then by executable name.
std::optional<Element> applicationOf(const FigmaProcess &process) {
    AtspiAccessible *rawDesktop = atspi_get_desktop(0);
    if (!rawDesktop)
        return std::nullopt;
    const Element desktop(rawDesktop);
    const std::vector<Element> apps = childrenOf(desktop);
    for (const Element &app : apps) {
        GError *error = nullptr;
        const guint pid = atspi_accessible_get_process_id(app.get(), &error);
        if (error) {
            g_error_free(error);
            continue;
        }
        if (qint64(pid) == process.pid)
            return app;
    }
    for (const Element &app : apps) {
        if (!process.executableName.isEmpty() && titleOf(app) == process.executableName)
            return app;
    }
    return std::nullopt;
}

// The app's menu bar: application › window › menu bar in Qt, with one level more allowed for toolkits
// that wrap the bar in a filler.
std::optional<Element> menuBarOf(const Element &app) {
    atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
    std::vector<Element> level = childrenOf(app);
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<Element> next;
        for (const Element &e : level) {
            const AtspiRole role = roleOf(e);
            if (role == ATSPI_ROLE_MENU_BAR)
                return e;
            // Menus and web content never hold the menu bar.
            if (role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_TOOL_BAR)
                continue;
            if (depth < 2) {
                for (Element &child : childrenOf(e))
                    next.push_back(std::move(child));
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

MenuTree<Element> treeFor(const FigmaProcess &process) {
    return {[process]() -> std::optional<Element> {
                const std::optional<Element> app = applicationOf(process);
                return app ? menuBarOf(*app) : std::nullopt;
            },
            childrenOf, titleOf, pressElement};
}

// Qt leaves its menus open after a leaf fires; close them again from the innermost, as a user would
// expect. An item with a submenu toggles it, so it is pressed only while its menu is showing.
void closeMenus(const std::vector<Element> &pressed) {
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) {
        for (const Element &child : childrenOf(*it)) {
            if (roleOf(child) == ATSPI_ROLE_MENU && hasState(child, ATSPI_STATE_SHOWING)) {
                pressElement(*it);
                break;
            }
        }
    }
}

} // namespace

SystemFigmaMenu::SystemFigmaMenu(std::shared_ptr<FigmaApp> app, std::shared_ptr<AccessibilityGate> gate)
    : app_(std::move(app)), gate_(std::move(gate)) {}

bool SystemFigmaMenu::isTrusted() const {
    return gate_ && gate_->granted();
}

bool SystemFigmaMenu::figmaInstalled() const {
    return app_ && app_->installed();
}

void SystemFigmaMenu::activateFigma() {
    if (app_)
        app_->activate();
}

bool SystemFigmaMenu::hasMenuBarItem(const QString &title) {
    const std::optional<FigmaProcess> process = app_ ? app_->process() : std::nullopt;
    if (!process)
        return false;
    return AtspiSession::instance().run<bool>(
        [process = *process, title] { return MenuSearch::hasTopLevel(treeFor(process), title); }, false);
}

bool SystemFigmaMenu::press(const QStringList &path) {
    const std::optional<FigmaProcess> process = app_ ? app_->process() : std::nullopt;
    if (!process)
        return false;
    return AtspiSession::instance().run<bool>(
        [process = *process, path] {
            std::vector<Element> pressed;
            const bool done =
                MenuSearch::pressPath(treeFor(process), path, MenuSearch::blockingSleep, &pressed);
            if (done && !pressed.empty())
                closeMenus(std::vector<Element>(pressed.begin(), pressed.end() - 1));
            return done;
        },
        false);
}

} // namespace tessaron
