// The application's glue: where the command socket lives, when the setup window opens, what closing and
// reopening it do, and that the socket goes away with the application.
#include "app/app_delegate.h"
#include "app/popover_window.h"
#include "app/tray.h"
#include "app/tray_watcher.h"
#include "model/app_model.h"
#include "services/command_socket.h"
#include "support/log_capture.h"
#include "support/report_builder.h"
#include "support/scoped_env.h"
#include "support/scripted_model.h"
#include "support/unix_socket_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <future>
#include <gtest/gtest.h>

using namespace tessaron;
using namespace tessaron::testing;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until `ready` holds; false when it did not within `limit`.
template <typename F> bool eventually(F ready, std::chrono::milliseconds limit = 5s) {
    QElapsedTimer waited;
    waited.start();
    while (!ready()) {
        if (waited.elapsed() >= limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

// The stage reached once every piece is in place, the permission is there and the plugin was seen.
ScriptedFacts finishedSetup() {
    return {.report = test::readyReport(), .accessGranted = true, .pluginSeen = true};
}

ScriptedFacts pluginNotAdded() {
    return {.report =
                test::report({test::step("figma", StepState::ok), test::step("agent-claude", StepState::ok),
                              test::step("plugin", StepState::todo)}),
            .accessGranted = true};
}

class AppDelegateTest : public ::testing::Test {
  protected:
    // A delegate over a scripted model, launched with its socket in a private folder.
    std::unique_ptr<AppDelegate> launched(const ScriptedFacts &facts, std::function<bool()> tray = {}) {
        ScriptedModel scripted = makeScriptedModel(facts);
        engine = scripted.engine;
        auto delegate = std::make_unique<AppDelegate>(std::move(scripted.model));
        delegate->setTrayAvailability(std::move(tray));
        delegate->applicationDidFinishLaunching();
        // The launch refresh answers at once; let the launch check that follows it run.
        EXPECT_TRUE(eventually([&] {
            const Snapshot &s = delegate->model().snapshot();
            return s.report.has_value() || s.engineError.has_value();
        }));
        QTest::qWait(100);
        return delegate;
    }

    QTemporaryDir dir;
    const std::string socketPath = dir.filePath("app.sock").toStdString();
    ScopedEnv socketEnv{"TESSARON_SOCKET", socketPath.c_str()};
    std::shared_ptr<ScriptedEngine> engine;
};

TEST(AppDelegateSocketPath, TheVariableWinsWheneverItIsSetEvenEmpty) {
    QTemporaryDir home;
    ScopedEnv homeEnv("HOME", home.path().toUtf8().constData());
    struct Case {
        const char *value; // null: not set
        QString expected;
    };
    for (const Case &c : {Case{"/run/user/1000/tessaron/app.sock", "/run/user/1000/tessaron/app.sock"},
                          Case{"relative/app.sock", "relative/app.sock"}, Case{"", ""},
                          Case{nullptr, home.path() + "/.tessaron/app.sock"}}) {
        ScopedEnv env("TESSARON_SOCKET", c.value);
        EXPECT_EQ(AppDelegate::socketPath(), c.expected) << (c.value ? c.value : "(not set)");
    }
}

TEST_F(AppDelegateTest, SetupWindowOpensAfterTheFirstRefreshUnlessSetupIsDone) {
    struct Case {
        const char *name;
        ScriptedFacts facts;
        bool opens;
    };
    const Case cases[] = {
        {"done", finishedSetup(), false},
        {"plugin not added", pluginNotAdded(), true},
        {"engine failed before any report", {.engineError = "The engine is not there."}, true},
        {"permission missing", {.report = test::readyReport(), .pluginSeen = true}, true},
    };
    for (const Case &c : cases) {
        auto delegate = launched(c.facts);
        const bool shown = delegate->window() && delegate->window()->isVisible();
        EXPECT_EQ(shown, c.opens) << c.name;
        EXPECT_EQ(delegate->presence(),
                  c.opens ? AppPresence::Policy::regular : AppPresence::Policy::accessory)
            << c.name;
    }
}

TEST_F(AppDelegateTest, TheLaunchRunsTheEngineOnceAndAQuietUpdateShowsNoWindow) {
    auto delegate = launched(pluginNotAdded());
    EXPECT_EQ(engine->statusCalls, 1) << "the model's start and the launch check share one status run";
    delegate->applicationWillTerminate();
    delegate.reset();

    // Everything is in place but the background runtime: the update runs quietly at launch, and the
    // check decides on what it leaves.
    ScriptedModel scripted =
        makeScriptedModel({.report = test::report(
                               {test::step("figma", StepState::ok), test::step("agent-claude", StepState::ok),
                                test::step("plugin", StepState::ok), test::step("runtime", StepState::todo)}),
                           .accessGranted = true,
                           .pluginSeen = true});
    auto quiet = scripted.engine;
    quiet->holdSetup = true;
    quiet->setupResult = test::readyReport();
    AppDelegate updating(std::move(scripted.model));
    updating.applicationDidFinishLaunching();
    ASSERT_TRUE(eventually([&] { return quiet->setupCalls == 1; }));
    EXPECT_EQ(quiet->lastRestart, false);
    QTest::qWait(100);
    EXPECT_FALSE(updating.window()) << "no window while the quiet update runs";
    quiet->statusResult = test::readyReport();
    quiet->release();
    ASSERT_TRUE(eventually([&] { return !updating.model().busy(); }));
    QTest::qWait(100);
    EXPECT_FALSE(updating.window()) << "no window once it is done";
    EXPECT_EQ(quiet->statusCalls, 2) << "the launch refresh and the one after the setup run";
    updating.applicationWillTerminate();
}

TEST_F(AppDelegateTest, ClosingTheWindowLeavesTheTrayAndSetUpAgainBringsTheSameWindowBack) {
    auto delegate = launched(pluginNotAdded());
    QPointer<QWidget> window = delegate->window();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(delegate->presence(), AppPresence::Policy::regular);

    EXPECT_TRUE(window->close());
    QCoreApplication::processEvents();
    ASSERT_TRUE(window) << "the window must outlive its closing";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(delegate->presence(), AppPresence::Policy::accessory);

    delegate->model().setUpAgain();
    EXPECT_TRUE(eventually([&] { return window->isVisible(); }));
    EXPECT_EQ(delegate->window(), window.data());
    EXPECT_EQ(delegate->presence(), AppPresence::Policy::regular);
}

TEST_F(AppDelegateTest, ReopenRaisesAVisibleWindowButDoesNotShowAClosedOne) {
    auto delegate = launched(pluginNotAdded());
    QWidget *window = delegate->window();
    ASSERT_TRUE(window);

    // Another window of the application comes to the front; a reopen brings the setup window back.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == &other; }));
    delegate->applicationShouldHandleReopen();
    EXPECT_TRUE(eventually([&] { return QApplication::activeWindow() == window; }));

    window->close();
    delegate->applicationShouldHandleReopen();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(delegate->presence(), AppPresence::Policy::accessory);
}

TEST_F(AppDelegateTest, WithoutATrayTheStatusPanelIsAWindowThatReopenShowsAgain) {
    // The test platform has no tray, like a desktop without one.
    auto delegate = launched(finishedSetup());
    PopoverWindow *panel = delegate->popover();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->kind(), PopoverWindow::Kind::window);
    EXPECT_TRUE(panel->isVisible());
    panel->close();
    ASSERT_FALSE(panel->isVisible());
    delegate->applicationShouldHandleReopen();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(delegate->window());
}

TEST_F(AppDelegateTest, TheStatusWindowMovesToATrayThatAppearsAndComesBackWhenItGoes) {
    auto trayThere = std::make_shared<bool>(false);
    auto delegate = launched(finishedSetup(), [trayThere] { return *trayThere; });
    ASSERT_TRUE(delegate->popover());
    EXPECT_EQ(delegate->popover()->kind(), PopoverWindow::Kind::window);
    EXPECT_TRUE(delegate->popover()->isVisible());
    EXPECT_FALSE(delegate->tray());

    // A panel with a tray starts after the application, as at login.
    *trayThere = true;
    delegate->trayWatcher()->recheck();
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate->tray());
    EXPECT_TRUE(!delegate->popover() || !delegate->popover()->isVisible());

    // The panel goes away: the status is a window again.
    *trayThere = false;
    delegate->trayWatcher()->recheck();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delegate->tray());
    ASSERT_TRUE(delegate->popover());
    EXPECT_EQ(delegate->popover()->kind(), PopoverWindow::Kind::window);
    EXPECT_TRUE(delegate->popover()->isVisible());
}

TEST_F(AppDelegateTest, TheSocketAnswersThroughTheModelAndGoesAwayAtTermination) {
    // Without the permission the model's opener refuses at once, which shows the request reached it.
    auto delegate = launched({.report = test::readyReport(), .pluginSeen = true});
    ASSERT_TRUE(QFile::exists(QString::fromStdString(socketPath)));

    // The reply is made on this thread, so the client waits on another one.
    auto reply = std::async(std::launch::async, [this]() -> std::optional<std::string> {
        UnixSocketClient client;
        if (!client.connect(socketPath) || !client.write("{\"cmd\":\"open-plugin\"}\n"))
            return std::nullopt;
        return client.readToEnd(10s);
    });
    ASSERT_TRUE(eventually([&] { return reply.wait_for(0s) == std::future_status::ready; }, 15s));
    const std::optional<std::string> line = reply.get();
    ASSERT_TRUE(line);
    const auto json = nlohmann::json::parse(*line, nullptr, false);
    ASSERT_TRUE(json.is_object()) << *line;
    EXPECT_EQ(json.value("ok", true), false) << *line;
    EXPECT_EQ(json.value("outcome", std::string()), "access-denied") << *line;

    delegate->applicationWillTerminate();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(socketPath)));
}

TEST_F(AppDelegateTest, ASocketThatCannotStartLeavesTheRestWorking) {
    // A path inside a regular file cannot hold a socket.
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::string unusable = dir.filePath("not-a-folder/app.sock").toStdString();
    for (const char *path : {"", unusable.c_str()}) {
        ScopedEnv env("TESSARON_SOCKET", path);
        LogCapture log;
        auto delegate = launched(pluginNotAdded());
        EXPECT_TRUE(
            LogCapture::contains(QStringLiteral("warning tessaron.socket: command socket did not start at ") +
                                 QString::fromUtf8(path)))
            << LogCapture::lines().join('\n').toStdString();
        ASSERT_TRUE(delegate->socket()) << path;
        EXPECT_LT(delegate->socket()->fd(), 0) << path;
        EXPECT_TRUE(delegate->window() && delegate->window()->isVisible()) << path;
        delegate->applicationWillTerminate();
        EXPECT_TRUE(QFile::exists(dir.filePath("not-a-folder")));
    }
}

} // namespace
