#include "services/plugin_opener.h"

#include <cmath>
#include <mutex>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "support/await_task.h"

namespace tessaron {
namespace {

using testing::awaitTask;

// A scriptable Figma: answers as told and writes down every call, and on which thread it came.
class ScriptedMenu final : public FigmaMenuAccess {
  public:
    bool installed = true;
    bool trusted = true;
    // The look (1-based) from which "Plugins" is in the menu bar; 0 = never.
    int pluginsFromLook = 1;
    // Paths (joined with '>') whose press succeeds.
    QStringList pressable;

    bool isTrusted() const override {
        note("isTrusted");
        return trusted;
    }
    bool figmaInstalled() const override {
        note("figmaInstalled");
        return installed;
    }
    void activateFigma() override {
        note("activate");
        std::lock_guard lock(mutex_);
        activatedOnMainThread_ = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    bool hasMenuBarItem(const QString &title) override {
        note("has " + title);
        offMainThread();
        std::lock_guard lock(mutex_);
        ++looks_;
        return title == "Plugins" && pluginsFromLook > 0 && looks_ >= pluginsFromLook;
    }
    bool press(const QStringList &path) override {
        const QString joined = path.join('>');
        note("press " + joined);
        offMainThread();
        return pressable.contains(joined);
    }

    QStringList calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool activatedOnMainThread() const {
        std::lock_guard lock(mutex_);
        return activatedOnMainThread_;
    }
    bool touchedMenusOnMainThread() const {
        std::lock_guard lock(mutex_);
        return menusOnMainThread_;
    }

  private:
    void note(const QString &call) const {
        std::lock_guard lock(mutex_);
        calls_ << call;
    }
    void offMainThread() {
        std::lock_guard lock(mutex_);
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            menusOnMainThread_ = true;
    }

    mutable std::mutex mutex_;
    mutable QStringList calls_;
    int looks_ = 0;
    bool activatedOnMainThread_ = false;
    bool menusOnMainThread_ = false;
};

PluginOpener openerFor(std::shared_ptr<ScriptedMenu> menu, double waitForMenu = 5.0) {
    return PluginOpener{std::move(menu), waitForMenu, 0.02, {"Tessaron"}};
}

const QStringList granted = {"figmaInstalled", "isTrusted", "activate"};

TEST(PluginOpener, OutcomeTable) {
    struct Case {
        const char *name;
        bool installed, trusted;
        int pluginsFromLook;
        QStringList itemNames;
        QStringList pressable;
        OpenOutcome expected;
        QStringList calls;
    };
    const QString path = "press Plugins>Development>";
    const Case cases[] = {
        {"installation is tested first",
         false,
         false,
         1,
         {"Tessaron"},
         {},
         OpenOutcome::figmaNotInstalled,
         {"figmaInstalled"}},
        {"no permission: Figma is not activated",
         true,
         false,
         1,
         {"Tessaron"},
         {},
         OpenOutcome::accessDenied,
         {"figmaInstalled", "isTrusted"}},
        {"pressed on the first look",
         true,
         true,
         1,
         {"Tessaron"},
         {"Plugins>Development>Tessaron"},
         OpenOutcome::opened,
         granted + QStringList{"has Plugins", path + "Tessaron"}},
        {"menu appears on the third look",
         true,
         true,
         3,
         {"Tessaron"},
         {"Plugins>Development>Tessaron"},
         OpenOutcome::opened,
         granted + QStringList{"has Plugins", "has Plugins", "has Plugins", path + "Tessaron"}},
        {"Plugins there, path missing: no more waiting",
         true,
         true,
         1,
         {"Tessaron"},
         {},
         OpenOutcome::menuItemMissing,
         granted + QStringList{"has Plugins", path + "Tessaron"}},
        {"no item names",
         true,
         true,
         1,
         {},
         {},
         OpenOutcome::menuItemMissing,
         granted + QStringList{"has Plugins"}},
        {"second name after the first fails, again from Plugins",
         true,
         true,
         1,
         {"Old", "Tessaron"},
         {"Plugins>Development>Tessaron"},
         OpenOutcome::opened,
         granted + QStringList{"has Plugins", path + "Old", path + "Tessaron"}},
        {"first name wins, the rest untried",
         true,
         true,
         1,
         {"Tessaron", "Other"},
         {"Plugins>Development>Tessaron", "Plugins>Development>Other"},
         OpenOutcome::opened,
         granted + QStringList{"has Plugins", path + "Tessaron"}},
        {"no name can be pressed",
         true,
         true,
         2,
         {"A", "B"},
         {},
         OpenOutcome::menuItemMissing,
         granted + QStringList{"has Plugins", "has Plugins", path + "A", path + "B"}},
    };
    for (const Case &c : cases) {
        auto menu = std::make_shared<ScriptedMenu>();
        menu->installed = c.installed;
        menu->trusted = c.trusted;
        menu->pluginsFromLook = c.pluginsFromLook;
        menu->pressable = c.pressable;
        PluginOpener opener = openerFor(menu);
        opener.itemNames = c.itemNames;

        const auto outcome = awaitTask(opener.open());
        ASSERT_TRUE(outcome.has_value()) << c.name;
        EXPECT_EQ(*outcome, c.expected) << c.name;
        EXPECT_EQ(menu->calls(), c.calls) << c.name;
        EXPECT_FALSE(menu->touchedMenusOnMainThread()) << c.name;
        if (c.calls.contains("activate")) {
            EXPECT_TRUE(menu->activatedOnMainThread()) << c.name;
        }
    }
}

TEST(PluginOpener, NoMenuForTheWholeWaitIsNoFileOpen) {
    auto menu = std::make_shared<ScriptedMenu>();
    menu->pluginsFromLook = 0;
    const double wait = 0.3;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto outcome = awaitTask(openerFor(menu, wait).open());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, OpenOutcome::noFileOpen);
    EXPECT_GE(elapsed.elapsed(), 300);
    const QStringList calls = menu->calls();
    EXPECT_EQ(calls.mid(0, 3), granted);
    // It kept looking, and never pressed.
    EXPECT_GE(calls.count("has Plugins"), 3);
    EXPECT_EQ(calls.count("has Plugins"), calls.size() - 3);
}

TEST(PluginOpener, NoWaitMeansNoLookAtAll) {
    for (double wait : {0.0, -1.0, std::nan("")}) {
        auto menu = std::make_shared<ScriptedMenu>();
        const auto outcome = awaitTask(openerFor(menu, wait).open());
        ASSERT_TRUE(outcome.has_value()) << wait;
        EXPECT_EQ(*outcome, OpenOutcome::noFileOpen) << wait;
        EXPECT_EQ(menu->calls(), granted) << wait;
    }
}

TEST(PluginOpener, OddPollIntervalsStillEndTheWait) {
    for (double poll : {0.0, -0.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto menu = std::make_shared<ScriptedMenu>();
        menu->pluginsFromLook = poll > 1 ? 1 : 4; // an endless pause must not come before the first look
        menu->pressable = {"Plugins>Development>Tessaron"};
        PluginOpener opener = openerFor(menu, 5.0);
        opener.pollInterval = poll;
        const auto outcome = awaitTask(opener.open(), std::chrono::seconds(5));
        ASSERT_TRUE(outcome.has_value()) << poll;
        EXPECT_EQ(*outcome, OpenOutcome::opened) << poll;
    }
}

// Dropping the task (or the opener) does not end the attempt: it runs on to one of its outcomes.
TEST(PluginOpener, AnAttemptRunsOnWhenNobodyAwaitsIt) {
    auto menu = std::make_shared<ScriptedMenu>();
    menu->pluginsFromLook = 3;
    menu->pressable = {"Plugins>Development>Tessaron"};
    {
        PluginOpener opener = openerFor(menu);
        opener.open();
    }
    QElapsedTimer elapsed;
    elapsed.start();
    while (!menu->calls().contains("press Plugins>Development>Tessaron") && elapsed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(menu->calls().contains("press Plugins>Development>Tessaron"));
}

TEST(PluginOpener, MissingAccessIsNotInstalled) {
    PluginOpener opener{nullptr, 1.0, 0.1, {"Tessaron"}};
    const auto outcome = awaitTask(opener.open());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, OpenOutcome::figmaNotInstalled);
}

TEST(PluginOpener, NullMenuWithoutPermissionIsAccessDenied) {
    PluginOpener opener{std::make_shared<NullMenu>(false, true), 12.0, 0.25, {"Tessaron"}};
    const auto outcome = awaitTask(opener.open());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, OpenOutcome::accessDenied);
}

} // namespace
} // namespace tessaron
