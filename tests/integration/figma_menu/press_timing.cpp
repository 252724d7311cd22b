// Measures one real press path, Plugins › Development › Tessaron, against the stand-in Figma on a private
// desktop: prints the minimum, median and maximum of a number of presses.
//   figma_press_timing [presses]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "support/a11y_desktop.h"
#include "services/accessibility_gate.h"
#include "services/linux/desktop_figma_app.h"
#include "services/linux/system_figma_menu.h"

using namespace std::chrono_literals;
using namespace tessaron;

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

    std::vector<double> ms;
    for (int i = 0; i < presses; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = offMain([&] { return menu.press({"Plugins", "Development", "Tessaron"}); });
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!ok) {
            std::fprintf(stderr, "figma_press_timing: press %d failed\n", i + 1);
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "press path Plugins > Development > Tessaron, %d presses: min %.1f ms, median %.1f ms, max %.1f ms\n",
        presses, ms.front(), ms[ms.size() / 2], ms.back());
    return 0;
}
