// The opener against a browser-based client: the stand-in page in a real Chromium on a private desktop.
#include <future>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "services/accessibility_gate.h"
#include "services/linux/system_figma_menu.h"
#include "services/plugin_opener.h"
#include "services/preferences.h"
#include "support/a11y_desktop.h"
#include "support/await_task.h"
#include "web_client.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using testing::A11yDesktop;
using testing::WebClient;

std::unique_ptr<A11yDesktop> desktop;
QString whyNoDesktop;
bool noDisplay = false;

template <typename F> auto offMain(F f) {
    return std::async(std::launch::async, f).get();
}

class WebClientOnDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testing::chromiumProgram().isEmpty())
            GTEST_SKIP() << "Chromium is not installed (scripts/install-deps installs it)";
        if (!desktop) {
            if (noDisplay)
                GTEST_SKIP() << whyNoDesktop.toStdString();
            FAIL() << whyNoDesktop.toStdString();
        }
        app = std::make_shared<testing::PinnedClient>();
        menu = std::make_shared<SystemFigmaMenu>(app, AccessibilityGate::system(), preferences);
    }

    std::unique_ptr<WebClient> start(const QString &query, bool withSwitch = true) {
        auto client = std::make_unique<WebClient>(*desktop, query);
        EXPECT_TRUE(client->start(withSwitch)) << "the stand-in page did not come up in Chromium";
        app->pin(client->pid());
        return client;
    }

    OpenOutcome open(double waitForMenu = 12.0) {
        PluginOpener opener{menu, waitForMenu, 0.25, {"Tessaron"}};
        const std::optional<OpenOutcome> outcome = testing::awaitTask(opener.open(), 60s);
        EXPECT_TRUE(outcome.has_value()) << "open() never finished";
        return outcome.value_or(OpenOutcome::figmaNotInstalled);
    }

    Preferences preferences = Preferences::inMemory();
    std::shared_ptr<testing::PinnedClient> app;
    std::shared_ptr<SystemFigmaMenu> menu;
};

TEST_F(WebClientOnDesktop, OpensThroughThePagesMainMenu) {
    auto client = start("menu=full&quick=off");
    EXPECT_FALSE(offMain([this] { return menu->blocked(); }));
    EXPECT_EQ(open(), OpenOutcome::opened);
    EXPECT_TRUE(client->logHas("\"fired: Tessaron\"", 5s));
    EXPECT_EQ(menu->lastRoute(), OpenRoute::webMenu);
    // Kept for the next start of the app, which tries it first.
    const SystemFigmaMenu nextStart(app, AccessibilityGate::system(), preferences);
    EXPECT_EQ(nextStart.lastRoute(), OpenRoute::webMenu);
}

TEST_F(WebClientOnDesktop, AnOpenMainMenuIsUsedAsItIs) {
    auto client = start("menu=full&quick=off");
    // A look opens the main menu (once the page's tree is there); the next finds it open and must not
    // toggle it shut.
    QElapsedTimer waited;
    waited.start();
    std::optional<OpenRoute> first;
    while (!first && waited.elapsed() < 10000)
        first = offMain([this] { return menu->findPlugins(); });
    ASSERT_EQ(first, OpenRoute::webMenu);
    EXPECT_EQ(offMain([this] { return menu->findPlugins(); }), OpenRoute::webMenu);
    EXPECT_TRUE(offMain([this] {
        return menu->pressVia(OpenRoute::webMenu, {"Plugins", "Development", "Tessaron"});
    }));
    EXPECT_TRUE(client->logHas("\"fired: Tessaron\"", 5s));
}

TEST_F(WebClientOnDesktop, OpensThroughQuickActionsWhenNoMenuIsReachable) {
    auto client = start("menu=none&quick=on");
    EXPECT_EQ(open(), OpenOutcome::opened);
    EXPECT_TRUE(client->logHas("\"fired: Tessaron\"", 5s));
    EXPECT_EQ(menu->lastRoute(), OpenRoute::quickActions);
    EXPECT_EQ(SystemFigmaMenu(app, AccessibilityGate::system(), preferences).lastRoute(),
              OpenRoute::quickActions);
}

TEST_F(WebClientOnDesktop, PageWithoutTheItemIsMenuItemMissing) {
    auto client = start("menu=no-tessaron&quick=off");
    EXPECT_EQ(open(), OpenOutcome::menuItemMissing);
    EXPECT_FALSE(client->logHas("fired:", 500ms));
}

TEST_F(WebClientOnDesktop, PageWithoutPluginsMenuIsNoFileOpen) {
    auto client = start("menu=no-plugins&quick=off");
    EXPECT_EQ(open(3.0), OpenOutcome::noFileOpen);
    EXPECT_FALSE(client->logHas("fired:", 500ms));
}

TEST_F(WebClientOnDesktop, ClientStartedWithoutTheSwitchNeedsARestart) {
    auto client = start("menu=full&quick=on", false);
    EXPECT_TRUE(offMain([this] { return menu->blocked(); }));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(open(), OpenOutcome::accessDenied);
    EXPECT_LT(timer.elapsed(), 5000) << "the advice must not wait for the menu's deadline";
    EXPECT_FALSE(client->logHas("fired:", 500ms));
}

} // namespace
} // namespace tessaron

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!tessaron::testing::chromiumProgram().isEmpty())
        tessaron::desktop =
            tessaron::testing::A11yDesktop::start(&tessaron::whyNoDesktop, &tessaron::noDisplay);
    const int rc = RUN_ALL_TESTS();
    tessaron::desktop.reset();
    return rc;
}
