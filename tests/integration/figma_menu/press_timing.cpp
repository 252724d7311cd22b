// Measures one real press path, Plugins › Development › Tessaron, against the stand-in Figma on a private
// desktop, next to its floor: the bare libatspi calls of the same path (find the app by process id, its
// menu bar, each item by name, its press action, then close the menus again), on the same thread.
// Presses alternate between the two, so a change in the machine's load falls on both alike. Prints the
// minimum, median and maximum of each and the ratio of the medians.
//   figma_press_timing [presses]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atspi/atspi.h>

#include "support/a11y_desktop.h"
#include "services/accessibility_gate.h"
#include "services/linux/atspi_session.h"
#include "services/linux/desktop_figma_app.h"
#include "services/linux/system_figma_menu.h"

using namespace std::chrono_literals;
using namespace tessaron;

namespace floor_path {

// An owned reference; errors end the path with no element.
struct Ref {
    AtspiAccessible *p = nullptr;
    explicit Ref(AtspiAccessible *a = nullptr) : p(a) {}
    Ref(Ref &&o) noexcept : p(o.p) { o.p = nullptr; }
    Ref &operator=(Ref &&o) noexcept {
        std::swap(p, o.p);
        return *this;
    }
    ~Ref() {
        if (p)
            g_object_unref(p);
    }
    explicit operator bool() const { return p; }
};

std::vector<Ref> children(AtspiAccessible *e) {
    std::vector<Ref> out;
    const int n = atspi_accessible_get_child_count(e, nullptr);
    for (int i = 0; i < n; ++i)
        if (AtspiAccessible *c = atspi_accessible_get_child_at_index(e, i, nullptr))
            out.emplace_back(c);
    return out;
}

bool named(AtspiAccessible *e, const char *name) {
    gchar *n = atspi_accessible_get_name(e, nullptr);
    const bool same = n && std::string_view(n) == name;
    g_free(n);
    return same;
}

// The child or grandchild called `name`.
Ref find(AtspiAccessible *e, const char *name) {
    for (Ref &child : children(e)) {
        if (named(child.p, name))
            return std::move(child);
        for (Ref &grandchild : children(child.p))
            if (named(grandchild.p, name))
                return std::move(grandchild);
    }
    return Ref();
}

bool press(AtspiAccessible *e) {
    AtspiAction *action = atspi_accessible_get_action_iface(e);
    if (!action)
        return false;
    int index = 0;
    const int n = atspi_action_get_n_actions(action, nullptr);
    for (int i = 0; i < n; ++i) {
        gchar *name = atspi_action_get_action_name(action, i, nullptr);
        const std::string_view v(name ? name : "");
        const bool match = v == "Press" || v == "ShowMenu" || v == "press" || v == "showMenu";
        g_free(name);
        if (match) {
            index = i;
            break;
        }
    }
    const bool ok = atspi_action_do_action(action, index, nullptr);
    g_object_unref(action);
    return ok;
}

bool showing(AtspiAccessible *e) {
    AtspiStateSet *states = atspi_accessible_get_state_set(e);
    const bool is = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states)
        g_object_unref(states);
    return is;
}

bool pressPath(qint64 pid) {
    Ref desktop(atspi_get_desktop(0));
    Ref app;
    for (Ref &a : children(desktop.p))
        if (qint64(atspi_accessible_get_process_id(a.p, nullptr)) == pid) {
            app = std::move(a);
            break;
        }
    if (!app)
        return false;
    atspi_accessible_set_cache_mask(app.p, ATSPI_CACHE_NONE);
    Ref bar;
    for (Ref &window : children(app.p))
        for (Ref &c : children(window.p))
            if (!bar && atspi_accessible_get_role(c.p, nullptr) == ATSPI_ROLE_MENU_BAR)
                bar = std::move(c);
    if (!bar)
        return false;
    Ref plugins = find(bar.p, "Plugins");
    if (!plugins || !press(plugins.p))
        return false;
    Ref development = find(plugins.p, "Development");
    if (!development || !press(development.p))
        return false;
    Ref item = find(development.p, "Tessaron");
    if (!item || !press(item.p))
        return false;
    for (AtspiAccessible *opened : {development.p, plugins.p})
        for (Ref &c : children(opened))
            if (atspi_accessible_get_role(c.p, nullptr) == ATSPI_ROLE_MENU && showing(c.p)) {
                press(opened);
                break;
            }
    return true;
}

} // namespace floor_path

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QString why;
    bool noDisplay = false;
    auto desktop = testing::A11yDesktop::start(&why, &noDisplay);
    if (!desktop) {
        std::fprintf(stderr, "figma_press_timing: %s\n", qPrintable(why));
        return noDisplay ? 77 : 1;
    }
    QFile::copy(FAKE_FIGMA_ENTRY, desktop->dataHome() + "/applications/fake-figma.desktop");
    auto figmaApp = std::make_shared<DesktopFigmaApp>(QStringList{"fake-figma.desktop"});
    SystemFigmaMenu menu(figmaApp, AccessibilityGate::system());
    testing::Child figma = desktop->launch(FAKE_FIGMA_PROGRAM);
    if (!figma.waitForLine("ready", 15s)) {
        std::fprintf(stderr, "figma_press_timing: the stand-in Figma did not start\n");
        return 1;
    }
    const auto offMain = [](auto f) { return std::async(std::launch::async, f).get(); };
    for (int i = 0; i < 150 && !offMain([&] { return menu.hasMenuBarItem("File"); }); ++i)
        std::this_thread::sleep_for(100ms);

    const std::optional<FigmaProcess> process = figmaApp->process();
    if (!process) {
        std::fprintf(stderr, "figma_press_timing: the stand-in Figma has no process\n");
        return 1;
    }
    const qint64 pid = process->pid;
    std::vector<double> ms, floorMs;
    const auto timed = [](auto f) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = f();
        return std::pair{ok, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                                 .count()};
    };
    for (int i = 0; i < presses; ++i) {
        const auto [floorOk, floorTime] = timed([&] {
            return offMain([&] {
                return AtspiSession::instance().run<bool>([pid] { return floor_path::pressPath(pid); }, false);
            });
        });
        const auto [ok, time] =
            timed([&] { return offMain([&] { return menu.press({"Plugins", "Development", "Tessaron"}); }); });
        if (!ok || !floorOk) {
            std::fprintf(stderr, "figma_press_timing: press %d failed (%s)\n", i + 1, ok ? "floor" : "app");
            return 1;
        }
        ms.push_back(time);
        floorMs.push_back(floorTime);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(floorMs.begin(), floorMs.end());
    std::printf(
        "press path Plugins > Development > Tessaron, %d presses: min %.1f ms, median %.1f ms, max %.1f ms\n",
        presses, ms.front(), ms[ms.size() / 2], ms.back());
    std::printf("floor, bare libatspi calls of the same path: min %.1f ms, median %.1f ms, max %.1f ms\n",
                floorMs.front(), floorMs[floorMs.size() / 2], floorMs.back());
    std::printf("ratio of the medians: %.2fx (goal: at most 1.5x)\n", ms[ms.size() / 2] / floorMs[floorMs.size() / 2]);
    return 0;
}
