// The tray popover, its health rows and the tray label.
#include "model/app_model.h"
#include "support/lang_guard.h"
#include "support/report_builder.h"
#include "support/scripted_model.h"
#include "support/widget_probe.h"
#include "ui/connection_list.h"
#include "ui/health_row.h"
#include "ui/menu_bar_label.h"
#include "ui/popover_view.h"
#include "ui/symbol_image.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace tessaron;
using namespace tessaron::testing;
using test::report;
using test::step;

namespace {

Snapshot facts(std::optional<EngineReport> r, bool granted = true, bool running = true) {
    return test::snapshotOf(std::move(r), granted, running, true);
}

EngineReport withFile(EngineReport r, const char *file) {
    r.currentFile = file;
    return r;
}

class PopoverTest : public ::testing::Test {
  protected:
    LangGuard lang{Lang::en};
};

} // namespace

TEST_F(PopoverTest, SubtitleTakesTheFirstRuleThatApplies) {
    EngineReport loadedNone = withFile(test::readyReport(), "Poster");
    loadedNone.loaded = {{"agent-claude", 0}, {"agent-codex", 0}};
    EngineReport loaded = withFile(test::readyReport(), "Poster");
    loaded.loaded = {{"agent-claude", 1}};
    // The plugin open in a file Figma gives no name for: no connection problem, no file to name.
    EngineReport unnamed = test::readyReport();
    unnamed.openFiles = {test::openFile(std::nullopt)};
    struct Case {
        const char *name;
        Snapshot snapshot;
        Lang lang;
        QString subtitle;
        const char *symbol;
    };
    const Case cases[] = {
        {"connection problem beats the file", facts(loadedNone), Lang::en,
         "Open or restart Claude Code and Codex (quit it and open it again) so it loads Tessaron.",
         "checkmark.circle.fill"},
        {"needs attention", Snapshot{}, Lang::en, "Something needs a quick fix",
         "exclamationmark.triangle.fill"},
        {"figma closed", facts(test::readyReport(), true, false), Lang::en, "Open Figma to start",
         "moon.zzz.fill"},
        {"working in a file", facts(loaded), Lang::en, "Working in Poster", "checkmark.circle.fill"},
        {"working in a file, Chinese", facts(loaded), Lang::zh, "正在编辑 Poster", "checkmark.circle.fill"},
        {"no file", facts(unnamed), Lang::en, "Open a file in Figma to start", "checkmark.circle.fill"},
    };
    for (const Case &c : cases) {
        LangGuard guard(c.lang);
        auto model = AppModel::preview(c.snapshot);
        PopoverView view(*model);
        auto *sub = shownChild<QLabel>(view, "statusSubtitle");
        ASSERT_NE(sub, nullptr) << c.name;
        EXPECT_EQ(sub->accessibleName(), c.subtitle) << c.name;
        EXPECT_EQ(shownChild<SymbolImage>(view, "statusSymbol")->name(), c.symbol) << c.name;
    }
}

TEST_F(PopoverTest, AccessGuideReplacesTheActionsAndBackBringsThemBack) {
    auto model = AppModel::preview(facts(test::readyReport()));
    PopoverView view(*model);
    EXPECT_NE(shownChild(view, "actions"), nullptr);
    EXPECT_EQ(shownChild(view, "accessGuide"), nullptr);

    model->setShowAccessGuide(true);
    settle();
    EXPECT_EQ(shownChild(view, "actions"), nullptr);
    EXPECT_EQ(shownChild(view, "health"), nullptr);
    EXPECT_EQ(view.findChildren<ConnectionList *>().size(), 0);
    EXPECT_NE(shownChild(view, "accessGuide"), nullptr);
    EXPECT_TRUE(showsText(view, "Or open it yourself:"));

    QTest::mouseClick(shownChild<QAbstractButton>(view, "back"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model->showAccessGuide());
    EXPECT_NE(shownChild(view, "actions"), nullptr);
    EXPECT_EQ(shownChild(view, "accessGuide"), nullptr);
}

TEST_F(PopoverTest, WithoutAReportThereAreNoHealthRowsButTheActionsStay) {
    auto model = AppModel::preview(Snapshot{});
    PopoverView view(*model);
    EXPECT_EQ(view.findChildren<HealthRow *>().size(), 0);
    EXPECT_NE(shownChild(view, "openInFigma"), nullptr);
    EXPECT_NE(view.findChild<ConnectionList *>(), nullptr);

    auto reported = AppModel::preview(facts(test::readyReport()));
    PopoverView full(*reported);
    EXPECT_EQ(full.findChildren<HealthRow *>().size(), 4);
}

TEST_F(PopoverTest, UpdateLinkOnlyWithAnUpdateAndItOpensTheDownloadPage) {
    auto plain = AppModel::preview(facts(test::readyReport()));
    PopoverView without(*plain);
    EXPECT_EQ(shownChild(without, "update"), nullptr);

    ScriptedModel m = makeScriptedModel({.report = test::readyReport(),
                                         .accessGranted = true,
                                         .figmaRunning = true,
                                         .newerVersion = QStringLiteral("1.5.0")});
    ASSERT_TRUE(awaitDone(m.model->checkForUpdate()));
    PopoverView with(*m.model);
    auto *link = shownChild<QAbstractButton>(with, "update");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), "Update available: v1.5.0");
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(m.desktop->opened.size(), 1u);
    EXPECT_EQ(m.desktop->opened[0], UpdateChecker::downloadPage());
}

TEST_F(PopoverTest, MainButtonShowsOpeningAndCannotBePressedWhileBusy) {
    ScriptedModel m = makeScriptedModel({.report = test::readyReport(), .accessGranted = true});
    ASSERT_TRUE(awaitDone(m.model->refresh()));
    PopoverView view(*m.model);
    auto *main = shownChild<QAbstractButton>(view, "openInFigma");
    EXPECT_EQ(main->text(), "Open in Figma");
    EXPECT_TRUE(main->isEnabled());

    m.engine->holdSetup = true;
    auto run = m.model->runSetup(false);
    settle();
    main = shownChild<QAbstractButton>(view, "openInFigma");
    EXPECT_EQ(main->text(), "Opening");
    EXPECT_FALSE(main->isEnabled());
    m.engine->release();
    ASSERT_TRUE(awaitDone(std::move(run)));
    settle();
    EXPECT_TRUE(shownChild<QAbstractButton>(view, "openInFigma")->isEnabled());
}

TEST_F(PopoverTest, AFigmaStartedBeforeTheSwitchGetsTheRestartAdviceAndButton) {
    ScriptedModel m =
        makeScriptedModel({.report = test::readyReport(), .figmaRunning = true, .pluginSeen = true});
    m.figma->setStartedAt(900); // the scripted clock reads 1000
    ASSERT_TRUE(awaitDone(m.model->refresh()));
    m.gate->setGranted(true);
    ASSERT_TRUE(awaitDone(m.model->refresh()));
    ASSERT_TRUE(m.model->figmaRestartAdvised());
    PopoverView view(*m.model);
    EXPECT_EQ(shownChild<QLabel>(view, "restartAdvice")->text(), m.model->restartAdvice());
    auto *restart = shownChild<QAbstractButton>(view, "restartFigma");
    EXPECT_EQ(restart->text(), "Restart Figma");
    restart->click();
    EXPECT_EQ(m.figma->restarts(), 1);
}

TEST_F(PopoverTest, FixButtonOnlyWithBothAFixAndItsLabel) {
    struct Case {
        std::optional<Fix> fix;
        std::optional<std::string> label;
        bool button;
    };
    const Case cases[] = {
        {Fix::setUp, "Set up", true},
        {Fix::setUp, std::nullopt, false},
        {std::nullopt, "Set up", false},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        std::vector<Fix> pressed;
        HealthRow row(
            HealthItem{ItemKind::ai, Health::needsFix, "Your AI", "Codex is not set up yet", c.fix, c.label},
            [&](Fix f) { pressed.push_back(f); });
        auto *button = shownChild<QAbstractButton>(row, "fix");
        ASSERT_EQ(button != nullptr, c.button);
        if (button) {
            EXPECT_EQ(button->text(), "Set up");
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(pressed, std::vector<Fix>{Fix::setUp});
        }
    }
}

TEST_F(PopoverTest, FooterSwitchesLaunchAtLoginAndQuits) {
    auto model = AppModel::preview(facts(test::readyReport()));
    int quits = 0;
    PopoverView view(*model, [&] { ++quits; });
    auto *login = shownChild<QAbstractButton>(view, "startAtLogin");
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->isChecked());
    QTest::mouseClick(login, Qt::LeftButton, {}, QPoint(5, login->height() / 2));
    settle();
    EXPECT_TRUE(model->launchAtLogin());
    EXPECT_TRUE(shownChild<QAbstractButton>(view, "startAtLogin")->isChecked());

    QTest::mouseClick(shownChild<QAbstractButton>(view, "quit"), Qt::LeftButton);
    EXPECT_EQ(quits, 1);
}

TEST_F(PopoverTest, TrayLabelShowsTheBarSymbolOfTheStatus) {
    struct Case {
        Snapshot snapshot;
        const char *symbol;
    };
    const Case cases[] = {
        {facts(test::readyReport()), "wand.and.stars"},
        {Snapshot{}, "exclamationmark.triangle"},
        {facts(test::readyReport(), true, false), "moon.zzz"},
    };
    for (const Case &c : cases) {
        auto model = AppModel::preview(c.snapshot);
        MenuBarLabel label(*model);
        EXPECT_EQ(label.symbol(), c.symbol);
    }
}
