// The whole way through the built application on a private desktop, driven as a user with a screen reader
// would drive it: the app starts against the stand-in engine with nothing set up, its setup window is
// found through the app's own accessibility tree, "Add to Figma" is pressed there, and the checklist is
// read before and after. Then the engine side asks the running app to open the plugin in the stand-in
// Figma over the real command socket, and SIGTERM ends the app, which removes its socket file.
#include <atspi/atspi.h>

#include <csignal>
#include <utility>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "a11y_tree.h"
#include "support/a11y_desktop.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using testing::A11yDesktop;
using testing::A11yNode;
using testing::Child;

constexpr auto patience = 30s;

// Polls `ready` until it holds or `limit` passes, letting libatspi handle what the bus sent meanwhile.
template <typename F> bool eventually(F ready, std::chrono::milliseconds limit = patience) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        QThread::msleep(100);
    }
}

// The tree under `node` as text, for the message of a failed expectation.
QString dump(const A11yNode &node, int depth = 0) {
    QString out = QString(depth * 2, ' ') + QStringLiteral("[%1] \"%2\"").arg(node.role()).arg(node.name());
    if (!node.description().isEmpty())
        out += QStringLiteral(" (%1)").arg(node.description());
    out += node.showing() ? QStringLiteral("\n") : QStringLiteral(" hidden\n");
    if (depth < 30)
        for (const A11yNode &child : node.children())
            out += dump(child, depth + 1);
    return out;
}

const QStringList rowTitles = {"Figma is installed", "Connect your AI", "Add Tessaron to Figma",
                               "Let Tessaron open things in Figma", "Open Tessaron in a Figma file"};

// The checklist as it reads: each shown row's name and the state its description gives, in order.
using Checklist = std::vector<std::pair<QString, QString>>;

Checklist checklistOf(const A11yNode &window) {
    Checklist rows;
    for (const A11yNode &row : window.findShowing(
             [](const A11yNode &n) { return n.role() != ATSPI_ROLE_LABEL && rowTitles.contains(n.name()); }))
        rows.emplace_back(row.name(), row.description());
    return rows;
}

std::string text(const Checklist &rows) {
    std::string out;
    for (const auto &[name, state] : rows)
        out += "  " + name.toStdString() + ": " + state.toStdString() + "\n";
    return out;
}

std::optional<A11yNode> applicationNamed(const QString &name, pid_t pid) {
    for (const A11yNode &app : A11yNode::desktop().children())
        if (app.name() == name && app.processId() == pid)
            return app;
    return std::nullopt;
}

// The window titled `title` that holds the setup checklist (a window of the same title that holds no
// checklist, such as the status panel shown where there is no tray, is not it).
std::optional<A11yNode> setupWindowOf(const A11yNode &app, const QString &title) {
    for (const A11yNode &window : app.children())
        if (window.role() == ATSPI_ROLE_FRAME && window.name() == title && window.showing() &&
            checklistOf(window).size() == std::size_t(rowTitles.size()))
            return window;
    return std::nullopt;
}

std::optional<A11yNode> buttonNamed(const A11yNode &window, const QString &name) {
    const std::vector<A11yNode> found = window.findShowing(
        [&](const A11yNode &n) { return n.role() == ATSPI_ROLE_PUSH_BUTTON && n.name() == name; });
    if (found.empty())
        return std::nullopt;
    return found.front();
}

QJsonObject readJson(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

class AppJourney : public ::testing::Test {
  protected:
    // A private desktop; the stand-in engine in `scenario`, the stand-in Figma installed (not running),
    // the app's socket and the engine's state in a private folder, nothing sent anywhere.
    void SetUp() override {
        // This process stays bound to the session bus of its first desktop: one test per process, as
        // ctest runs them.
        static bool desktopStarted = false;
        if (std::exchange(desktopStarted, true))
            GTEST_SKIP() << "one private desktop per process: run each test on its own (--gtest_filter)";
        QString why;
        bool noDisplay = false;
        desktop = A11yDesktop::start(&why, &noDisplay);
        if (!desktop) {
            if (noDisplay)
                GTEST_SKIP() << why.toStdString();
            FAIL() << why.toStdString();
        }
        ASSERT_TRUE(testing::connectToA11yBus(3000)) << "libatspi could not reach the accessibility bus";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::copy(FAKE_FIGMA_ENTRY, desktop->dataHome() + "/applications/fake-figma.desktop"));
        qputenv("TESSARON_CLI", SIM_ENGINE_PROGRAM);
        qputenv("TESSARON_SIM_STATE", state.toUtf8());
        qputenv("TESSARON_SOCKET", socket.toUtf8());
        qputenv("TESSARON_FIGMA_APP", "fake-figma");
        qputenv("TESSARON_TELEMETRY", "0");
        qputenv("TESSARON_TELEMETRY_ORIGIN", "http://127.0.0.1:9");
        qputenv("TESSARON_RELEASES_URL", "http://127.0.0.1:9/releases/latest");
        qputenv("LANGUAGE", "en");
    }

    void useScenario(const QString &scenario) {
        ASSERT_EQ(desktop->launch(SIM_ENGINE_PROGRAM, {"scenario", scenario}).waitForExit(10s), 0);
    }

    std::unique_ptr<A11yDesktop> desktop;
    QTemporaryDir dir;
    const QString socket = dir.filePath("app.sock");
    const QString state = dir.filePath("sim-state.json");
};

TEST_F(AppJourney, FreshSetupThenTheSocketThenAQuietEnd) {
    useScenario("fresh");
    Child app = desktop->launch(TESSARON_PROGRAM);

    // The app and its setup window, as a screen reader finds them.
    std::optional<A11yNode> application;
    ASSERT_TRUE(eventually([&] {
        return (application = applicationNamed("Tessaron", app.pid())).has_value();
    })) << "no application \"Tessaron\" on the accessibility desktop:\n"
        << dump(A11yNode::desktop()).toStdString();
    std::optional<A11yNode> window;
    ASSERT_TRUE(eventually([&] { return (window = setupWindowOf(*application, "Tessaron")).has_value(); }))
        << "no setup window with its checklist:\n"
        << dump(*application).toStdString();

    // Nothing set up yet: Figma and the agent are found, adding the plugin is the step at hand.
    const Checklist before = {{"Figma is installed", "Done"},
                              {"Connect your AI", "Done"},
                              {"Add Tessaron to Figma", "Current step"},
                              {"Let Tessaron open things in Figma", "To do"},
                              {"Open Tessaron in a Figma file", "To do"}};
    EXPECT_TRUE(eventually([&] { return checklistOf(*window) == before; })) << "the checklist reads\n"
                                                                            << text(checklistOf(*window));

    // A second launch hands over to the running app and ends at once.
    Child second = desktop->launch(TESSARON_PROGRAM);
    EXPECT_EQ(second.waitForExit(15s), 0) << "the second launch did not end by itself";
    EXPECT_TRUE(app.running());

    // The panel may be rebuilt under the reader's hands (a redraw replaces its widgets); a press that
    // reached a button already gone fails, and the button is looked up again.
    const auto pressAdd = [&] {
        const std::optional<A11yNode> add = buttonNamed(*window, "Add to Figma");
        return add && add->enabled() && add->doAction("Press");
    };
    ASSERT_TRUE(eventually(pressAdd, 10s)) << "no \"Add to Figma\" button to press:\n"
                                           << dump(*window).toStdString();

    // The engine's setup ran once, and the checklist moved on: the plugin is added, the desktop's
    // accessibility is on, so opening the plugin in a file is what is left.
    const Checklist after = {{"Figma is installed", "Done"},
                             {"Connect your AI", "Done"},
                             {"Add Tessaron to Figma", "Done"},
                             {"Let Tessaron open things in Figma", "Done"},
                             {"Open Tessaron in a Figma file", "Current step"}};
    EXPECT_TRUE(eventually([&] { return checklistOf(*window) == after; })) << "the checklist reads\n"
                                                                           << text(checklistOf(*window));
    EXPECT_EQ(readJson(state).value("lastSetup").toObject().value("runs").toInt(), 1);

    // The engine asks the running app to open the plugin; the app presses the stand-in Figma's menu.
    Child figma = desktop->launch(FAKE_FIGMA_PROGRAM);
    ASSERT_TRUE(figma.waitForLine("ready", 15s)) << "the stand-in Figma did not start";
    Child opener = desktop->launch(SIM_ENGINE_PROGRAM, {"open-plugin"});
    const std::string reply = opener.firstLine(60s);
    EXPECT_EQ(opener.waitForExit(10s), 0) << "reply: " << reply;
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
    EXPECT_TRUE(answer.value("ok").toBool()) << reply;
    EXPECT_EQ(answer.value("outcome").toString(), "opened") << reply;
    EXPECT_TRUE(figma.waitForLine("triggered: Tessaron", 5s));

    // SIGTERM ends the app through its orderly quit: exit status 0 and no socket file left behind.
    ASSERT_TRUE(QFile::exists(socket));
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.waitForExit(15s), 0);
    EXPECT_FALSE(QFile::exists(socket));
}

TEST_F(AppJourney, AFinishedSetupStartsInTheTrayOnly) {
    useScenario("done");
    Child app = desktop->launch(TESSARON_PROGRAM);
    std::optional<A11yNode> application;
    ASSERT_TRUE(eventually([&] {
        return (application = applicationNamed("Tessaron", app.pid())).has_value();
    })) << dump(A11yNode::desktop()).toStdString();
    // Without a tray the status panel is a window of its own; once it shows the engine's report, the
    // launch check has had the same report.
    const auto statusShown = [&] {
        return !application
                    ->findShowing([](const A11yNode &n) {
                        return n.role() == ATSPI_ROLE_LABEL &&
                               (n.name() == "Ready" || n.name() == "Figma is closed");
                    })
                    .empty();
    };
    ASSERT_TRUE(eventually(statusShown)) << dump(*application).toStdString();
    // The launch check acts within moments of that report; give it ample time to show a window.
    QThread::msleep(2000);
    EXPECT_FALSE(setupWindowOf(*application, "Tessaron").has_value())
        << "a setup window opened although setup is complete:\n"
        << dump(*application).toStdString();
}

} // namespace
} // namespace tessaron
