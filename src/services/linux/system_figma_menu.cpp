#include "services/linux/system_figma_menu.h"

#include "services/linux/atspi_session.h"
#include "services/linux/key_events.h"
#include "services/linux/menu_routes.h"

namespace tessaron {

namespace {

// Quick actions type into the client: tried again only after this long without a box.
constexpr std::chrono::seconds quickRetry{3};
// A press goes through at most four levels, each waited for up to MenuRoutes::levelWait.
constexpr std::chrono::milliseconds pressLimit{8000};
// A look that the attempt's deadline cut short still gets this long.
constexpr std::chrono::milliseconds shortestLook{500};

} // namespace

SystemFigmaMenu::SystemFigmaMenu(std::shared_ptr<FigmaApp> app, std::shared_ptr<AccessibilityGate> gate,
                                 std::optional<Preferences> preferences)
    : app_(std::move(app)), gate_(std::move(gate)), preferences_(std::move(preferences)) {}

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

void SystemFigmaMenu::setDeadline(std::chrono::steady_clock::time_point deadline) {
    deadline_ = deadline;
}

std::chrono::milliseconds SystemFigmaMenu::lookLimit() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_.load() -
                                                                            std::chrono::steady_clock::now());
    return std::clamp(left, shortestLook, AtspiSession::runLimit);
}

std::optional<Client> SystemFigmaMenu::client() const {
    const std::optional<FigmaProcess> process = app_ ? app_->process() : std::nullopt;
    if (!process)
        return std::nullopt;
    return Client{process->pid, process->executableName};
}

bool SystemFigmaMenu::hasMenuBarItem(const QString &title) {
    const std::optional<Client> c = client();
    if (!c)
        return false;
    return AtspiSession::instance().run<bool>(
        [c = *c, title] {
            const std::optional<Element> app = MenuRoutes::application(c);
            if (!app)
                return false;
            const std::optional<Element> bar = MenuRoutes::showingMenuBar(*app);
            if (!bar)
                return false;
            for (const Element &item : Atspi::childrenOf(*bar)) {
                if (Atspi::titleOf(item) == title)
                    return true;
            }
            return false;
        },
        false, lookLimit());
}

bool SystemFigmaMenu::press(const QStringList &path) {
    return pressVia(OpenRoute::nativeMenu, path);
}

std::optional<OpenRoute> SystemFigmaMenu::findPlugins() {
    const std::optional<Client> c = client();
    if (!c)
        return std::nullopt;
    std::vector<OpenRoute> order = {OpenRoute::nativeMenu, OpenRoute::hiddenMenuBar, OpenRoute::webMenu,
                                    OpenRoute::quickActions};
    if (const std::optional<OpenRoute> last = lastRoute()) {
        order.erase(std::find(order.begin(), order.end(), *last));
        order.insert(order.begin(), *last);
    }
    bool mayTryQuick = false;
    {
        std::lock_guard lock(mutex_);
        mayTryQuick = std::chrono::steady_clock::now() - lastQuickTry_ >= quickRetry;
    }
    // What the look found out besides its answer; shared, as the look may outlive this call.
    struct Findings {
        std::atomic<bool> triedQuick{false};
        std::atomic<bool> needsKeys{false};
    };
    const auto findings = std::make_shared<Findings>();
    const std::optional<OpenRoute> found = AtspiSession::instance().run<std::optional<OpenRoute>>(
        [findings, order, mayTryQuick, c = *c]() -> std::optional<OpenRoute> {
            const std::optional<Element> app = MenuRoutes::application(c);
            if (!app)
                return std::nullopt;
            for (const OpenRoute route : order) {
                switch (route) {
                case OpenRoute::nativeMenu:
                    if (MenuRoutes::nativeHasPlugins(*app))
                        return route;
                    break;
                case OpenRoute::hiddenMenuBar:
                    if (MenuRoutes::revealHiddenMenuBar(*app))
                        return route;
                    break;
                case OpenRoute::webMenu:
                    if (MenuRoutes::webFindPlugins(*app))
                        return route;
                    break;
                case OpenRoute::quickActions: {
                    const std::optional<Element> document = MenuRoutes::document(*app);
                    if (!document)
                        break;
                    if (!KeyEvents::available()) {
                        findings->needsKeys = true;
                        break;
                    }
                    if (!mayTryQuick)
                        break;
                    findings->triedQuick = true;
                    if (MenuRoutes::quickActionsOpen(*app, *document))
                        return route;
                    break;
                }
                }
            }
            return std::nullopt;
        },
        std::nullopt, lookLimit());
    if (findings->triedQuick) {
        std::lock_guard lock(mutex_);
        lastQuickTry_ = std::chrono::steady_clock::now();
    }
    needsKeys_ = !found && findings->needsKeys;
    return found;
}

bool SystemFigmaMenu::pressVia(OpenRoute route, const QStringList &path) {
    const std::optional<Client> c = client();
    if (!c)
        return false;
    const bool done = AtspiSession::instance().run<bool>(
        [c = *c, route, path] {
            const std::optional<Element> app = MenuRoutes::application(c);
            if (!app)
                return false;
            switch (route) {
            case OpenRoute::nativeMenu:
            case OpenRoute::hiddenMenuBar:
                return MenuRoutes::nativePress(*app, path);
            case OpenRoute::webMenu:
                return MenuRoutes::webPress(*app, path);
            case OpenRoute::quickActions:
                return MenuRoutes::quickActionsRun(*app, path);
            }
            return false;
        },
        false, pressLimit);
    if (done) {
        std::lock_guard lock(mutex_);
        const auto known = worked_.find(c->executableName);
        if (known == worked_.end() || known->second != route) {
            worked_[c->executableName] = route;
            if (preferences_)
                preferences_->setString(routePreferenceKey(c->executableName), routeId(route));
        }
    }
    return done;
}

bool SystemFigmaMenu::blocked() {
    const std::optional<FigmaProcess> process = app_ ? app_->process() : std::nullopt;
    if (!process)
        return false;
    return process->hiddenUntilRestart || needsKeys_;
}

std::optional<OpenRoute> SystemFigmaMenu::lastRoute() const {
    const std::optional<FigmaProcess> process = app_ ? app_->process() : std::nullopt;
    if (!process)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto it = worked_.find(process->executableName);
    if (it != worked_.end())
        return it->second;
    if (!preferences_)
        return std::nullopt;
    const std::optional<QString> kept =
        preferences_->stringValue(routePreferenceKey(process->executableName));
    return kept ? routeFromId(*kept) : std::nullopt;
}

} // namespace tessaron
