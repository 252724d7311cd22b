#include <csignal>
#include <future>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include "services/accessibility_gate.h"
#include "services/linux/desktop_figma_app.h"
#include "services/linux/system_figma_menu.h"
#include "services/plugin_opener.h"
#include "support/a11y_desktop.h"
#include "support/await_task.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using testing::A11yDesktop;
using testing::Child;

std::unique_ptr<A11yDesktop> desktop;
QString whyNoDesktop;
bool noDisplay = false;

// Runs f on another thread and waits for it: the menu access blocks, so the tests keep it off the main
// thread as the app does. (A QFuture's result() may run a task that has not started yet on the calling
// thread, so it gets a thread of its own.)
template <typename F> auto offMain(F f) {
    return std::async(std::launch::async, f).get();
}

// Processes the main thread's events until the gate's answer there is `wanted`, for at most 5 s.
bool grantedOnMainBecomes(AccessibilityGate &gate, bool wanted) {
    QElapsedTimer waited;
    waited.start();
    while (gate.granted() != wanted && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    return gate.granted() == wanted;
}

class FigmaMenuOnDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!desktop) {
            if (noDisplay)
                GTEST_SKIP() << whyNoDesktop.toStdString();
            FAIL() << whyNoDesktop.toStdString();
        }
        const QString entry = desktop->dataHome() + "/applications/fake-figma.desktop";
        QFile::remove(entry);
        ASSERT_TRUE(QFile::copy(FAKE_FIGMA_ENTRY, entry));
        app = std::make_shared<DesktopFigmaApp>(QStringList{"fake-figma.desktop"});
        menu = std::make_shared<SystemFigmaMenu>(app, AccessibilityGate::system());
    }

    // Starts the stand-in and waits until it shows on the accessibility desktop.
    Child startFigma(const QStringList &args = {}) {
        Child figma = desktop->launch(FAKE_FIGMA_PROGRAM, args);
        EXPECT_TRUE(figma.waitForLine("ready", 15s)) << "the stand-in Figma did not start";
        QElapsedTimer waited;
        waited.start();
        while (!offMain([this] { return menu->hasMenuBarItem("File"); }) && waited.elapsed() < 15000)
            QThread::msleep(100);
        EXPECT_LT(waited.elapsed(), 15000) << "the stand-in Figma never showed its menu bar";
        return figma;
    }

    OpenOutcome open(QStringList itemNames, double waitForMenu = 10.0) {
        PluginOpener opener{menu, waitForMenu, 0.25, std::move(itemNames)};
        const std::optional<OpenOutcome> outcome = testing::awaitTask(opener.open(), 60s);
        EXPECT_TRUE(outcome.has_value()) << "open() never finished";
        return outcome.value_or(OpenOutcome::figmaNotInstalled);
    }

    std::shared_ptr<DesktopFigmaApp> app;
    std::shared_ptr<SystemFigmaMenu> menu;
};

TEST_F(FigmaMenuOnDesktop, OpensThePluginThroughTheAppsOwnMenus) {
    Child figma = startFigma();
    EXPECT_EQ(app->process()->pid, figma.pid());
    EXPECT_TRUE(offMain([this] { return menu->isTrusted(); }));
    EXPECT_EQ(open({"Tessaron"}), OpenOutcome::opened);
    EXPECT_TRUE(figma.waitForLine("triggered: Tessaron", 5s));
    EXPECT_EQ(menu->lastRoute(), OpenRoute::nativeMenu);

    // Again, so the menus left by the first press (closed again, or not) cannot get in the way; and
    // the time of one whole press path, for the record.
    QElapsedTimer timer;
    timer.start();
    const bool pressed = offMain([this] { return menu->press({"Plugins", "Development", "Tessaron"}); });
    const qint64 ms = timer.elapsed();
    EXPECT_TRUE(pressed);
    RecordProperty("press_path_ms", int(ms));
    std::printf("one press path Plugins > Development > Tessaron: %lld ms\n", static_cast<long long>(ms));
    EXPECT_TRUE(figma.waitForLine("triggered: Tessaron", 5s));
}

TEST_F(FigmaMenuOnDesktop, ASecondNameIsPressedFromTheMenuBarAgain) {
    Child figma = startFigma();
    EXPECT_EQ(open({"Not a plugin", "Tessaron"}), OpenOutcome::opened);
    EXPECT_TRUE(figma.waitForLine("triggered: Tessaron", 5s));
}

TEST_F(FigmaMenuOnDesktop, MissingItemIsMenuItemMissing) {
    Child figma = startFigma();
    EXPECT_EQ(open({"Not a plugin"}), OpenOutcome::menuItemMissing);
    EXPECT_EQ(open({"tessaron"}), OpenOutcome::menuItemMissing);
    EXPECT_FALSE(figma.waitForLine("triggered: Tessaron", 500ms));
}

TEST_F(FigmaMenuOnDesktop, DisabledItemIsMenuItemMissing) {
    Child figma = startFigma({"--disabled"});
    EXPECT_EQ(open({"Tessaron"}), OpenOutcome::menuItemMissing);
    EXPECT_FALSE(figma.waitForLine("triggered: Tessaron", 500ms));
}

TEST_F(FigmaMenuOnDesktop, NoPluginsMenuIsNoFileOpen) {
    Child figma = startFigma({"--no-plugins"});
    EXPECT_FALSE(offMain([this] { return menu->hasMenuBarItem("Plugins"); }));
    EXPECT_EQ(open({"Tessaron"}, 1.5), OpenOutcome::noFileOpen);
}

TEST_F(FigmaMenuOnDesktop, HiddenMenuBarIsRevealedWithAlt) {
    Child figma = desktop->launch(FAKE_FIGMA_PROGRAM, {"--hidden-menu-bar"});
    ASSERT_TRUE(figma.waitForLine("ready", 15s));
    // Its menu bar is in the tree but not on screen: the plain menu-bar route does not count it.
    EXPECT_FALSE(offMain([this] { return menu->hasMenuBarItem("Plugins"); }));
    EXPECT_EQ(open({"Tessaron"}), OpenOutcome::opened);
    EXPECT_TRUE(figma.waitForLine("menu bar shown", 5s));
    EXPECT_TRUE(figma.waitForLine("triggered: Tessaron", 5s));
    EXPECT_EQ(menu->lastRoute(), OpenRoute::hiddenMenuBar);
}

TEST_F(FigmaMenuOnDesktop, FrozenFigmaEndsTheAttemptAtItsDeadline) {
    Child figma = startFigma();
    // Stopped, it still holds its place on the bus and answers nothing: every read waits for its time-out.
    ASSERT_EQ(::kill(figma.pid(), SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    // One look at it reads several elements, each waiting for its time-out: longer than this deadline.
    const OpenOutcome outcome = open({"Tessaron"}, 1.0);
    const qint64 ms = timer.elapsed();
    ::kill(figma.pid(), SIGCONT);
    EXPECT_EQ(outcome, OpenOutcome::noFileOpen);
    EXPECT_LT(ms, 2500) << "a look at a frozen client held the attempt past its deadline";
    // The session is free again for the client once it answers.
    EXPECT_EQ(open({"Tessaron"}), OpenOutcome::opened);
    EXPECT_TRUE(figma.waitForLine("triggered: Tessaron", 5s));
}

TEST_F(FigmaMenuOnDesktop, NothingToPressWhileFigmaIsNotRunning) {
    ASSERT_FALSE(app->running());
    EXPECT_TRUE(menu->figmaInstalled());
    EXPECT_FALSE(offMain([this] { return menu->hasMenuBarItem("Plugins"); }));
    EXPECT_FALSE(offMain([this] { return menu->press({}); }));
}

TEST_F(FigmaMenuOnDesktop, GateFollowsTheAccessibilitySwitch) {
    auto gate = AccessibilityGate::system();
    const auto onMainEventually = [&](bool wanted) { return grantedOnMainBecomes(*gate, wanted); };
    // Asked before any background read came back (as the app's launch check does), it already knows.
    EXPECT_TRUE(gate->granted());
    EXPECT_TRUE(offMain([&] { return gate->granted(); }));
    EXPECT_TRUE(onMainEventually(true));

    ASSERT_TRUE(desktop->setA11yEnabled(false));
    EXPECT_FALSE(offMain([&] { return gate->granted(); }));
    EXPECT_TRUE(onMainEventually(false));
    EXPECT_EQ(open({"Tessaron"}), OpenOutcome::accessDenied);

    gate->requestAndOpenSettings();
    EXPECT_TRUE(onMainEventually(true));
    ASSERT_TRUE(desktop->setA11yEnabled(true));
}

TEST_F(FigmaMenuOnDesktop, GateNoticesTheLauncherGoing) {
    // The main thread's answer is not polled: the launcher leaving the bus is what tells the gate.
    auto gate = AccessibilityGate::system();
    ASSERT_TRUE(grantedOnMainBecomes(*gate, true));
    desktop->stopLauncher();
    EXPECT_TRUE(grantedOnMainBecomes(*gate, false));
    EXPECT_FALSE(offMain([&] { return gate->granted(); }));
}

} // namespace
} // namespace tessaron

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    tessaron::desktop = tessaron::testing::A11yDesktop::start(&tessaron::whyNoDesktop, &tessaron::noDisplay);
    const int rc = RUN_ALL_TESTS();
    tessaron::desktop.reset();
    return rc;
}
