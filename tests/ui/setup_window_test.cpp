// The setup window's views: checklist rows and their panels, the setup and done pages.
#include "model/app_model.h"
#include "support/lang_guard.h"
#include "support/report_builder.h"
#include "support/scripted_model.h"
#include "support/widget_probe.h"
#include "ui/checklist_row.h"
#include "ui/first_run_view.h"
#include "ui/guides.h"
#include "ui/stage_detail.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace tessaron;
using namespace tessaron::testing;
using test::openFile;
using test::report;
using test::step;

namespace {

Snapshot facts(std::optional<EngineReport> r, bool granted = false, bool running = false, bool seen = false) {
    return test::snapshotOf(std::move(r), granted, running, seen);
}

EngineReport pluginMissing() {
    return report({step("figma", StepState::ok), step("agent-claude", StepState::ok),
                   step("plugin", StepState::todo), step("runtime", StepState::ok)});
}

ChecklistRow *row(const FirstRunView &view, ItemKind kind) {
    return shownChild<ChecklistRow>(view, QString::fromUtf8(kind.rawValue().data(), kind.rawValue().size()));
}

class SetupWindowTest : public ::testing::Test {
  protected:
    // Where the models of the tests that follow a page link or a copy send it.
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    LangGuard lang{Lang::en};
};

} // namespace

TEST_F(SetupWindowTest, OnlyTheCurrentRowUnfoldsItsPanelAndASkippedAIRowOffersHelp) {
    Snapshot s = facts(report({step("figma", StepState::ok), step("plugin", StepState::todo)}));
    s.aiSkipped = true;
    auto model = AppModel::preview(s, desktop);
    FirstRunView view(*model);
    ASSERT_EQ(model->stage(), SetupStage::addToFigma);

    for (ItemKind kind : ItemKind::all) {
        ChecklistRow *r = row(view, kind);
        ASSERT_NE(r, nullptr);
        const bool current = r->tick() == Flow::Tick::current;
        EXPECT_EQ(current, kind == ItemKind::addon);
        EXPECT_EQ(r->findChild<StageDetail *>() != nullptr, current) << int(kind);
        EXPECT_EQ(r->findChild<QWidget *>("aiHelp") != nullptr, kind == ItemKind::ai) << int(kind);
    }
    ChecklistRow *ai = row(view, ItemKind::ai);
    EXPECT_EQ(ai->tick(), Flow::Tick::skipped);
    EXPECT_TRUE(showsText(*ai, "Not found, skipped. The other steps go on; your AI can be added later."));
    EXPECT_TRUE(showsText(*ai, "Already installed? Choose the claude or codex file."));
    QAbstractButton *get = buttonNamed(*ai, "Get Claude Code");
    ASSERT_NE(get, nullptr);
    QTest::mouseClick(get, Qt::LeftButton);
    ASSERT_EQ(desktop->opened.size(), 1u);
    EXPECT_EQ(desktop->opened[0].toString(), Settings::claudeCodePage);
}

TEST_F(SetupWindowTest, RowSubtitlesFollowTheReport) {
    struct Case {
        const char *name;
        Snapshot snapshot;
        ItemKind kind;
        std::optional<QString> subtitle;
    };
    EngineReport found = report({step("figma", StepState::ok), step("agent-claude", StepState::todo),
                                 step("plugin", StepState::todo)});
    EngineReport ready = test::readyReport();
    Snapshot doneSkipped = facts(ready, true, true, false);
    doneSkipped.openSkipped = true;
    const Case cases[] = {
        {"no report, no subtitle", Snapshot{}, ItemKind::ai, std::nullopt},
        {"agent found but not set up", facts(found), ItemKind::ai, QStringLiteral("Claude Code found")},
        {"agents set up", facts(ready, true), ItemKind::ai,
         QStringLiteral("Claude Code and Codex set up. If it was already open, restart it once.")},
        {"open done without a file", facts(ready, true, true, true), ItemKind::open, std::nullopt},
        {"open skipped", doneSkipped, ItemKind::open,
         QStringLiteral("Skipped. Open it from Figma's Plugins menu when you need it.")},
    };
    for (const Case &c : cases) {
        auto model = AppModel::preview(c.snapshot);
        const auto entries = Flow::checklist(c.snapshot);
        const auto it =
            std::find_if(entries.begin(), entries.end(), [&](auto &e) { return e.kind == c.kind; });
        ChecklistRow r(c.kind, it->tick, *model);
        auto *sub = shownChild<QLabel>(r, "subtitle");
        EXPECT_EQ(sub ? std::optional<QString>(sub->text()) : std::nullopt, c.subtitle) << c.name;
    }
}

TEST_F(SetupWindowTest, AddButtonIsDisabledWithAWaitingLineWhileSetupRuns) {
    ScriptedModel m = makeScriptedModel({.report = pluginMissing()});
    ASSERT_TRUE(awaitDone(m.model->refresh()));
    m.engine->holdSetup = true;
    FirstRunView view(*m.model);

    QAbstractButton *add = buttonNamed(view, "Add to Figma");
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(showsText(view, "Adding"));
    QTest::mouseClick(add, Qt::LeftButton);
    settle();

    ASSERT_TRUE(m.model->busy());
    EXPECT_EQ(m.engine->setupCalls, 1);
    EXPECT_EQ(m.engine->lastRestart, false);
    add = buttonNamed(view, "Add to Figma");
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(showsText(view, "Adding"));

    m.engine->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.model->busy(); }, 5000));
    settle();
    add = buttonNamed(view, "Add to Figma");
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(showsText(view, "Adding"));
}

TEST_F(SetupWindowTest, AddPanelShowsASafeFailureOrTheFallback) {
    EngineReport r = pluginMissing();
    r.steps[2].state = StepState::fail;
    r.steps[2].message = "The plugin manifest could not be written.";
    auto model = AppModel::preview(facts(r));
    StageDetail panel(ItemKind::addon, *model);
    EXPECT_TRUE(showsText(panel, "Something got in the way last time. Trying again usually fixes it."));

    r.steps[2].message = "Figma was busy and did not answer in time.";
    auto plain = AppModel::preview(facts(r));
    StageDetail plainPanel(ItemKind::addon, *plain);
    EXPECT_TRUE(showsText(plainPanel, "Figma was busy and did not answer in time."));
}

TEST_F(SetupWindowTest, OpenPanelHasNoButtonWhenFigmaRunsWithoutThePermission) {
    struct Case {
        bool granted;
        bool running;
        const char *button;
        int guideSteps;
        const char *waiting;
    };
    const Case cases[] = {
        {false, true, nullptr, 4, "Waiting for Tessaron to open"},
        {true, true, "Open Tessaron in Figma", 1, "Waiting for Tessaron to open"},
        {false, false, "Open Figma", 1, "Waiting for Figma"},
    };
    for (const Case &c : cases) {
        Snapshot s = facts(test::readyReport(), c.granted, c.running);
        s.accessSkipped = true;
        auto model = AppModel::preview(s);
        ASSERT_EQ(Flow::stage(s), SetupStage::openInFigma);
        StageDetail panel(ItemKind::open, *model);
        EXPECT_EQ(buttonNamed(panel, "Open Tessaron in Figma") != nullptr,
                  c.button && QString(c.button) == "Open Tessaron in Figma");
        EXPECT_EQ(buttonNamed(panel, "Open Figma") != nullptr, c.button && QString(c.button) == "Open Figma");
        auto *guide = panel.findChild<OpenGuideView *>();
        ASSERT_NE(guide, nullptr);
        EXPECT_EQ(guide->steps().size(), c.guideSteps);
        EXPECT_TRUE(showsText(panel, c.waiting));
        EXPECT_NE(buttonNamed(panel, "Skip for now"), nullptr);
    }
}

TEST_F(SetupWindowTest, WarningLineShowsTheEngineFailureUnlessANoticeTakesPrecedence) {
    Snapshot broken;
    broken.engineError = "The engine did not start.";
    auto model = AppModel::preview(broken);
    FirstRunView view(*model);
    EXPECT_TRUE(showsText(view, "The engine did not start."));
    model->setNotice(QStringLiteral("Figma did not answer."));
    settle();
    EXPECT_TRUE(showsText(view, "Figma did not answer."));
    EXPECT_FALSE(showsText(view, "The engine did not start."));

    auto checking = AppModel::preview(Snapshot{});
    FirstRunView fresh(*checking);
    EXPECT_EQ(fresh.findChildren<ChecklistRow *>().size(), 5);
    for (ChecklistRow *r : fresh.findChildren<ChecklistRow *>())
        EXPECT_EQ(r->tick(), Flow::Tick::waiting);
    EXPECT_EQ(shownChild(fresh, "warning"), nullptr);
}

TEST_F(SetupWindowTest, DonePageTitleAndSubtitleFollowTheFileAndTheAgents) {
    struct Case {
        Lang lang;
        bool file;
        const char *title;
        const char *subtitle;
    };
    const Case cases[] = {
        {Lang::en, true, "Tessaron is open in “Poster”", "Now ask Claude Code or Codex something like this:"},
        {Lang::zh, true, "Tessaron 已在 “Poster” 中打开", "现在可以这样问 Claude Code 或 Codex："},
        {Lang::en, false, "You're all set",
         "Open Tessaron in a Figma file, then ask Claude Code or Codex something like this:"},
        {Lang::zh, false, "设置完成", "先在 Figma 文件中打开 Tessaron，然后这样问 Claude Code 或 Codex："},
    };
    for (const Case &c : cases) {
        LangGuard guard(c.lang);
        EngineReport r = test::readyReport();
        if (c.file)
            r.currentFile = "Poster";
        auto model = AppModel::preview(facts(r, true, true, true));
        FirstRunView view(*model);
        ASSERT_NE(shownChild(view, "donePage"), nullptr);
        EXPECT_EQ(shownChild<QLabel>(view, "doneTitle")->text(), c.title);
        EXPECT_EQ(shownChild<QLabel>(view, "doneSubtitle")->text(), c.subtitle);
        EXPECT_EQ(shownChild<QLabel>(view, "sentenceText")->text(),
                  QString::fromStdString(
                      Flow::trySentence(c.file ? std::optional<std::string>("Poster") : std::nullopt)));
    }
    // Nobody connected: "your AI".
    Snapshot s =
        facts(report({step("figma", StepState::ok), step("plugin", StepState::ok)}), true, true, true);
    s.aiSkipped = true;
    auto skipped = AppModel::preview(s);
    FirstRunView view(*skipped);
    EXPECT_EQ(shownChild<QLabel>(view, "doneSubtitle")->text(),
              "Open Tessaron in a Figma file, then ask your AI something like this:");
}

TEST_F(SetupWindowTest, DonePageHelpBlocksComeAndGoWithTheFacts) {
    Snapshot s =
        facts(report({step("figma", StepState::ok), step("plugin", StepState::ok)}), false, true, true);
    s.aiSkipped = true;
    s.accessSkipped = true;
    auto model = AppModel::preview(s);
    FirstRunView view(*model);
    EXPECT_NE(shownChild(view, "agentMissing"), nullptr);
    EXPECT_NE(shownChild(view, "manualGuide"), nullptr);
    // The guide's pictures unfold on "Show me how" and fold again on "Hide".
    auto *toggle = shownChild<QAbstractButton>(view, "showGuide");
    EXPECT_EQ(toggle->text(), "Show me how");
    EXPECT_EQ(view.findChild<OpenGuideView *>(), nullptr);
    toggle->click();
    QCoreApplication::processEvents();
    EXPECT_NE(shownChild<OpenGuideView>(view, {}), nullptr);
    EXPECT_EQ(shownChild<QAbstractButton>(view, "showGuide")->text(), "Hide");

    Snapshot granted = s;
    granted.accessGranted = true;
    auto withAccess = AppModel::preview(granted);
    FirstRunView second(*withAccess);
    EXPECT_EQ(shownChild(second, "manualGuide"), nullptr);

    Snapshot withFile = s;
    withFile.report->currentFile = "Poster";
    auto open = AppModel::preview(withFile);
    FirstRunView third(*open);
    EXPECT_EQ(shownChild(third, "manualGuide"), nullptr);
}

TEST_F(SetupWindowTest, CopyingTwiceKeepsCopiedAndPutsTheSentenceOnTheClipboard) {
    EngineReport r = test::readyReport();
    r.currentFile = "Poster";
    auto model = AppModel::preview(facts(r, true, true, true), desktop);
    FirstRunView view(*model);
    for (int i = 0; i < 2; ++i) {
        QAbstractButton *copy = shownChild<QAbstractButton>(view, "copy");
        ASSERT_NE(copy, nullptr);
        QTest::mouseClick(copy, Qt::LeftButton);
        settle();
    }
    EXPECT_TRUE(view.copied());
    EXPECT_EQ(shownChild<QAbstractButton>(view, "copy")->text(), "Copied");
    ASSERT_FALSE(desktop->copied.empty());
    EXPECT_EQ(desktop->copied.back(), QString::fromStdString(Flow::trySentence(std::string("Poster"))));
}
