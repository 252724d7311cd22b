// Measures the way into Plugins › Development › Tessaron by each route, one look and one press as an open
// does once the client is up, next to its floor: the bare accessibility-bus calls of the same path (plain
// GDBus calls on a connection of their own, nothing searched that the path does not need), on one
// private desktop in one run:
//   menu bar         the stand-in Figma
//   hidden menu bar  the stand-in Figma with --hidden-menu-bar (revealed with Alt, hidden again between
//   presses) web menu         the stand-in page in Chromium (main-menu button, then the page's menu items)
//   quick actions    the stand-in page in Chromium without menus (Ctrl+/, the name typed, its entry)
// Presses alternate between the app and its floor, so a change in the machine's load falls on both alike.
// Prints the minimum, median and maximum of each and the ratio of the medians.
//   figma_press_timing [presses] [route]     route: a part of a route's name, to measure that one only

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QFile>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <atspi/atspi-constants.h>

#include "services/accessibility_gate.h"
#include "services/linux/a11y_bus_status.h"
#include "services/linux/system_figma_menu.h"
#include "services/linux/window_raise.h"
#include "support/a11y_desktop.h"
#include "web_client.h"

using namespace std::chrono_literals;
using namespace tessaron;
using Clock = std::chrono::steady_clock;

namespace floor_path {

GDBusConnection *bus = nullptr;

struct Ref {
    std::string bus, path;
};

GVariant *call(const Ref &r, const char *interface, const char *method, GVariant *args, const char *type) {
    return g_dbus_connection_call_sync(bus, r.bus.c_str(), r.path.c_str(), interface, method, args,
                                       type ? G_VARIANT_TYPE(type) : nullptr, G_DBUS_CALL_FLAGS_NONE, 800,
                                       nullptr, nullptr);
}

GVariant *property(const Ref &r, const char *name) {
    GVariant *reply = call(r, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.a11y.atspi.Accessible", name), "(v)");
    if (!reply)
        return nullptr;
    GVariant *value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

std::vector<Ref> children(const Ref &r) {
    std::vector<Ref> out;
    GVariant *count = property(r, "ChildCount");
    if (!count)
        return out;
    const int n = g_variant_get_int32(count);
    g_variant_unref(count);
    for (int i = 0; i < n; ++i) {
        GVariant *child =
            call(r, "org.a11y.atspi.Accessible", "GetChildAtIndex", g_variant_new("(i)", i), "((so))");
        if (!child)
            continue;
        const gchar *b = nullptr, *p = nullptr;
        g_variant_get(child, "((&s&o))", &b, &p);
        if (std::string(p) != "/org/a11y/atspi/null")
            out.push_back({b, p});
        g_variant_unref(child);
    }
    return out;
}

std::string name(const Ref &r) {
    GVariant *v = property(r, "Name");
    if (!v)
        return {};
    std::string s = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    return s;
}

unsigned role(const Ref &r) {
    GVariant *v = call(r, "org.a11y.atspi.Accessible", "GetRole", nullptr, "(u)");
    guint32 value = 0;
    if (v) {
        g_variant_get(v, "(u)", &value);
        g_variant_unref(v);
    }
    return value;
}

bool has(const Ref &r, AtspiStateType state) {
    GVariant *v = call(r, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)");
    if (!v)
        return false;
    GVariant *words = g_variant_get_child_value(v, 0);
    gsize n = 0;
    const guint32 *w = static_cast<const guint32 *>(g_variant_get_fixed_array(words, &n, sizeof(guint32)));
    const bool is = unsigned(state) / 32 < n && (w[state / 32] >> (state % 32)) & 1;
    g_variant_unref(words);
    g_variant_unref(v);
    return is;
}

// The action of one of these names, else action 0.
bool act(const Ref &r, std::initializer_list<const char *> names) {
    GVariant *v = call(r, "org.a11y.atspi.Action", "GetActions", nullptr, "(a(sss))");
    if (!v)
        return false;
    GVariantIter *it = nullptr;
    g_variant_get(v, "(a(sss))", &it);
    const gchar *n = nullptr;
    int index = 0, i = 0;
    bool found = false;
    while (g_variant_iter_next(it, "(&s&s&s)", &n, nullptr, nullptr)) {
        for (const char *wanted : names)
            if (!found && g_ascii_strcasecmp(n, wanted) == 0) {
                index = i;
                found = true;
            }
        ++i;
    }
    g_variant_iter_free(it);
    g_variant_unref(v);
    GVariant *done = call(r, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", index), "(b)");
    if (!done)
        return false;
    gboolean ok = FALSE;
    g_variant_get(done, "(b)", &ok);
    g_variant_unref(done);
    return ok;
}

bool grabFocus(const Ref &r) {
    GVariant *v = call(r, "org.a11y.atspi.Component", "GrabFocus", nullptr, "(b)");
    if (v)
        g_variant_unref(v);
    return v;
}

bool key(long keyval, const char *text, AtspiKeySynthType type) {
    GVariant *v = call({"org.a11y.atspi.Registry", "/org/a11y/atspi/registry/deviceeventcontroller"},
                       "org.a11y.atspi.DeviceEventController", "GenerateKeyboardEvent",
                       g_variant_new("(isu)", gint32(keyval), text, guint32(type)), nullptr);
    if (v)
        g_variant_unref(v);
    return v;
}

std::optional<Ref> app(qint64 pid) {
    for (const Ref &a : children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
        GVariant *v = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", a.bus.c_str()), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 800, nullptr, nullptr);
        guint32 p = 0;
        if (v) {
            g_variant_get(v, "(u)", &p);
            g_variant_unref(v);
        }
        if (p == pid)
            return a;
    }
    return std::nullopt;
}

// The first showing element below `root`, depth first, that `wanted` accepts.
std::optional<Ref> findShowing(const Ref &root, const std::function<bool(const Ref &, unsigned)> &wanted) {
    std::vector<Ref> stack = children(root);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        Ref e = stack.back();
        stack.pop_back();
        if (!has(e, ATSPI_STATE_SHOWING))
            continue;
        const unsigned r = role(e);
        if (wanted(e, r))
            return e;
        if (r == ATSPI_ROLE_CANVAS)
            continue;
        std::vector<Ref> c = children(e);
        stack.insert(stack.end(), c.rbegin(), c.rend());
    }
    return std::nullopt;
}

// Polls for it for up to 1.5 s.
std::optional<Ref> waitShowing(const Ref &root, const std::function<bool(const Ref &, unsigned)> &wanted) {
    const auto end = Clock::now() + 1500ms;
    for (;;) {
        if (std::optional<Ref> found = findShowing(root, wanted))
            return found;
        if (Clock::now() > end)
            return std::nullopt;
        std::this_thread::sleep_for(8ms);
    }
}

std::optional<Ref> menuBar(const Ref &application) {
    for (const Ref &window : children(application))
        for (const Ref &c : children(window))
            if (role(c) == ATSPI_ROLE_MENU_BAR)
                return c;
    return std::nullopt;
}

std::optional<Ref> find(const Ref &e, const std::string &wanted) {
    for (const Ref &child : children(e)) {
        if (name(child) == wanted)
            return child;
        for (const Ref &grandchild : children(child))
            if (name(grandchild) == wanted)
                return grandchild;
    }
    return std::nullopt;
}

const std::initializer_list<const char *> pressNames = {"press", "showmenu", "click",
                                                        "open",  "select",   "activate"};

bool nativePath(const Ref &application) {
    const std::optional<Ref> bar = menuBar(application);
    if (!bar)
        return false;
    const std::optional<Ref> plugins = find(*bar, "Plugins");
    if (!plugins || !act(*plugins, pressNames))
        return false;
    const std::optional<Ref> development = find(*plugins, "Development");
    if (!development || !act(*development, pressNames))
        return false;
    const std::optional<Ref> item = find(*development, "Tessaron");
    if (!item || !act(*item, pressNames))
        return false;
    for (const Ref &opened : {*development, *plugins})
        for (const Ref &c : children(opened))
            if (role(c) == ATSPI_ROLE_MENU && has(c, ATSPI_STATE_SHOWING)) {
                act(opened, pressNames);
                break;
            }
    return true;
}

bool native(qint64 pid) {
    const std::optional<Ref> a = app(pid);
    return a && nativePath(*a);
}

bool hiddenBar(qint64 pid) {
    const std::optional<Ref> a = app(pid);
    if (!a)
        return false;
    const std::optional<Ref> bar = menuBar(*a);
    if (!bar)
        return false;
    for (const Ref &window : children(*a))
        if (grabFocus(window))
            break;
    key(0xffe9, "", ATSPI_KEY_SYM);
    const auto end = Clock::now() + 1500ms;
    while (!has(*bar, ATSPI_STATE_SHOWING)) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(8ms);
    }
    return nativePath(*a);
}

// Alt again, until the bar is gone.
void hideBar(qint64 pid) {
    const std::optional<Ref> a = app(pid);
    const std::optional<Ref> bar = a ? menuBar(*a) : std::nullopt;
    if (!bar)
        return;
    key(0xffe9, "", ATSPI_KEY_SYM);
    const auto end = Clock::now() + 2s;
    while (has(*bar, ATSPI_STATE_SHOWING) && Clock::now() < end)
        std::this_thread::sleep_for(8ms);
}

bool isMenuItem(unsigned r) {
    return r == ATSPI_ROLE_MENU_ITEM || r == ATSPI_ROLE_MENU;
}

bool webMenu(qint64 pid) {
    const std::optional<Ref> a = app(pid);
    if (!a)
        return false;
    const std::optional<Ref> button = findShowing(
        *a, [](const Ref &e, unsigned r) { return r == ATSPI_ROLE_PUSH_BUTTON && name(e) == "Main menu"; });
    if (!button || !act(*button, {"open", "press", "click"}))
        return false;
    for (const char *title : {"Plugins", "Development", "Tessaron"}) {
        const std::optional<Ref> item =
            waitShowing(*a, [title](const Ref &e, unsigned r) { return isMenuItem(r) && name(e) == title; });
        if (!item || !act(*item, {"open", "press", "click", "select"}))
            return false;
    }
    return true;
}

bool quickActions(qint64 pid) {
    const std::optional<Ref> a = app(pid);
    if (!a)
        return false;
    const std::optional<Ref> document =
        findShowing(*a, [](const Ref &, unsigned r) { return r == ATSPI_ROLE_DOCUMENT_WEB; });
    if (!document)
        return false;
    grabFocus(*document);
    key(1 << 2, "", ATSPI_KEY_LOCKMODIFIERS);
    key(0x2f, "", ATSPI_KEY_SYM);
    key(1 << 2, "", ATSPI_KEY_UNLOCKMODIFIERS);
    if (!waitShowing(*a, [](const Ref &e, unsigned r) {
            return (r == ATSPI_ROLE_ENTRY || r == ATSPI_ROLE_COMBO_BOX) && has(e, ATSPI_STATE_FOCUSED);
        }))
        return false;
    key(1 << 2, "", ATSPI_KEY_LOCKMODIFIERS);
    key(0x61, "", ATSPI_KEY_SYM);
    key(1 << 2, "", ATSPI_KEY_UNLOCKMODIFIERS);
    key(0, "Tessaron", ATSPI_KEY_STRING);
    const std::optional<Ref> entry = waitShowing(*a, [](const Ref &e, unsigned r) {
        return (r == ATSPI_ROLE_LIST_ITEM || r == ATSPI_ROLE_MENU_ITEM) && name(e) == "Tessaron";
    });
    if (!entry)
        return false;
    return has(*entry, ATSPI_STATE_SELECTED) ? key(0xff0d, "", ATSPI_KEY_SYM) : act(*entry, pressNames);
}

} // namespace floor_path

namespace {

struct Stats {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double median() {
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
};

template <typename F> std::pair<bool, double> timed(F f) {
    const auto start = Clock::now();
    const bool ok = std::async(std::launch::async, f).get();
    return {ok, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

struct Route {
    const char *name;
    std::shared_ptr<testing::PinnedClient> client;
    OpenRoute route;
    std::function<bool(qint64)> floor;
    // Run after each press of either kind, outside the timing: puts the client back as it was.
    std::function<void(qint64)> reset;
    // Pause before each press of the app (quick actions are not typed twice within a few seconds).
    std::chrono::milliseconds pauseBefore{0};
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QString why;
    bool noDisplay = false;
    auto desktop = testing::A11yDesktop::start(&why, &noDisplay);
    if (!desktop) {
        std::fprintf(stderr, "figma_press_timing: %s\n", qPrintable(why));
        return noDisplay ? 77 : 1;
    }
    GError *error = nullptr;
    floor_path::bus = g_dbus_connection_new_for_address_sync(
        A11yBus::address(2s).toUtf8().constData(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!floor_path::bus) {
        std::fprintf(stderr, "figma_press_timing: no accessibility bus\n");
        return 1;
    }

    testing::Child figma = desktop->launch(FAKE_FIGMA_PROGRAM);
    testing::Child hidden = desktop->launch(FAKE_FIGMA_PROGRAM, {"--hidden-menu-bar"});
    if (!figma.waitForLine("ready", 15s) || !hidden.waitForLine("ready", 15s)) {
        std::fprintf(stderr, "figma_press_timing: the stand-in Figma did not start\n");
        return 1;
    }
    const bool withChromium = !testing::chromiumProgram().isEmpty();
    std::unique_ptr<testing::WebClient> web, quick;
    if (withChromium) {
        web = std::make_unique<testing::WebClient>(*desktop, "menu=full&quick=off");
        if (!web->start()) {
            std::fprintf(stderr, "figma_press_timing: the page did not come up in Chromium\n");
            return 1;
        }
        quick = std::make_unique<testing::WebClient>(*desktop, "menu=none&quick=on");
        if (!quick->start()) {
            std::fprintf(stderr, "figma_press_timing: the page did not come up in Chromium\n");
            return 1;
        }
    } else {
        std::fprintf(stderr,
                     "figma_press_timing: Chromium is not installed: web menu and quick actions left out\n");
    }

    const auto pinned = [](pid_t pid) {
        auto client = std::make_shared<testing::PinnedClient>();
        client->pin(pid);
        return client;
    };
    std::vector<Route> routes;
    routes.push_back({"menu bar", pinned(figma.pid()), OpenRoute::nativeMenu, floor_path::native, {}});
    // The stand-in shows its bar on one Alt and hides it on the next.
    routes.push_back({"hidden menu bar (Alt)", pinned(hidden.pid()), OpenRoute::hiddenMenuBar,
                      floor_path::hiddenBar, floor_path::hideBar});
    if (withChromium) {
        routes.push_back({"web menu", pinned(web->pid()), OpenRoute::webMenu, floor_path::webMenu, {}});
        routes.push_back({"quick actions (Ctrl+/)",
                          pinned(quick->pid()),
                          OpenRoute::quickActions,
                          floor_path::quickActions,
                          {},
                          3100ms});
    }

    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    bool allWithin = true;
    bool failed = false;
    for (Route &r : routes) {
        if (!QString::fromLatin1(r.name).contains(only))
            continue;
        SystemFigmaMenu menu(r.client, AccessibilityGate::system());
        std::optional<OpenRoute> lastFound;
        // Both look again after a miss, as the opener does (every 0.25 s, here for up to 3 s): a stand-in
        // may let a key go by now and then, which then costs both alike.
        const auto app = [&menu, &r, &lastFound] {
            const auto end = Clock::now() + 3s;
            for (;;) {
                lastFound = menu.findPlugins();
                if (lastFound == r.route)
                    return menu.pressVia(*lastFound, {"Plugins", "Development", "Tessaron"});
                if (Clock::now() > end)
                    return false;
                std::this_thread::sleep_for(250ms);
            }
        };
        const auto floor = [&r](qint64 pid) {
            const auto end = Clock::now() + 3s;
            while (!r.floor(pid)) {
                if (Clock::now() > end)
                    return false;
                std::this_thread::sleep_for(250ms);
            }
            return true;
        };
        const qint64 pid = r.client->process()->pid;
        // Each press starts, untimed, as an open does: with the client's window brought to the front,
        // where the keys of the Alt and quick-actions routes go.
        const auto activate = [pid] {
            raiseX11WindowOf(pid);
            std::this_thread::sleep_for(50ms);
        };
        // One open first, untimed: the route is then the one tried first, as for a user's second open.
        for (int i = 0; i < 20; ++i) {
            activate();
            if (timed(app).first)
                break;
            std::this_thread::sleep_for(500ms);
        }
        if (r.reset)
            r.reset(pid);
        Stats ms, floorMs;
        for (int i = 0; i < presses; ++i) {
            activate();
            const auto [floorOk, floorTime] = timed([&] { return floor(pid); });
            if (r.reset)
                r.reset(pid);
            std::this_thread::sleep_for(r.pauseBefore);
            activate();
            const auto [ok, time] = timed(app);
            if (r.reset)
                r.reset(pid);
            if (!ok || !floorOk) {
                std::printf("%-24s press %d failed (%s; the app's look found %s)\n", r.name, i + 1,
                            ok ? "floor" : "app", lastFound ? qPrintable(routeName(*lastFound)) : "nothing");
                failed = true;
                break;
            }
            ms.add(time);
            floorMs.add(floorTime);
        }
        if (ms.ms.empty())
            continue;
        const double ratio = ms.median() / floorMs.median();
        allWithin = allWithin && ratio <= 1.5;
        std::printf(
            "%-24s app: min %6.1f median %6.1f max %6.1f ms | floor: min %6.1f median %6.1f max %6.1f ms | "
            "%.2fx\n",
            r.name, ms.ms.front(), ms.median(), ms.ms.back(), floorMs.ms.front(), floorMs.median(),
            floorMs.ms.back(), ratio);
        std::fflush(stdout);
    }
    std::printf("%d presses per route; goal: each at most 1.5x its floor: %s\n", presses,
                failed      ? "not measured for every route"
                : allWithin ? "met"
                            : "NOT met");
    return failed ? 1 : 0;
}
