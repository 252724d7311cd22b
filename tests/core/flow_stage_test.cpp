#include "core/flow_stage.h"

#include <gtest/gtest.h>

#include "support/report_builder.h"

namespace tessaron {
namespace {

using test::readyReport;
using test::report;
using test::snapshotWith;
using test::step;
using S = StepState;

TEST(SetupStageNames, TelemetryAndCaseNames) {
    const std::pair<SetupStage, std::string_view> telemetry[] = {
        {SetupStage::checking, "checking"},          {SetupStage::engineProblem, "engine_problem"},
        {SetupStage::installFigma, "install_figma"}, {SetupStage::connectAI, "connect_ai"},
        {SetupStage::addToFigma, "add_to_figma"},    {SetupStage::allowOpening, "allow_opening"},
        {SetupStage::openInFigma, "open_in_figma"},  {SetupStage::done, "done"},
    };
    for (const auto &[stage, name] : telemetry)
        EXPECT_EQ(stage.telemetryName(), name);
    EXPECT_EQ(SetupStage(SetupStage::connectAI).caseName(), "connectAI");
    EXPECT_EQ(SetupStage(SetupStage::engineProblem).caseName(), "engineProblem");
    EXPECT_LT(SetupStage(SetupStage::connectAI), SetupStage(SetupStage::addToFigma));
}

struct StageCase {
    const char *name;
    Snapshot snapshot;
    SetupStage expected;
};

Snapshot with(Snapshot s, void (*change)(Snapshot &)) {
    change(s);
    return s;
}

TEST(FlowStage, FirstApplicableRuleDecides) {
    const Snapshot ready = snapshotWith(readyReport());
    const StageCase cases[] = {
        {"no report, no error", Snapshot{}, SetupStage::checking},
        {"no report, error", Snapshot(std::nullopt, "boom", false, false, false, false, false, false),
         SetupStage::engineProblem},
        {"report and error: the report decides", with(ready, [](Snapshot &s) { s.engineError = "boom"; }),
         SetupStage::done},
        {"figma todo", snapshotWith(report({step("figma", S::todo), step("agent-claude", S::ok)})),
         SetupStage::installFigma},
        {"figma fail", snapshotWith(report({step("figma", S::fail)})), SetupStage::installFigma},
        {"no figma step, no agent", snapshotWith(report({})), SetupStage::connectAI},
        {"figma warn passes", snapshotWith(report({step("figma", S::warn)})), SetupStage::connectAI},
        {"figma skip passes", snapshotWith(report({step("figma", S::skip)})), SetupStage::connectAI},
        {"only agent-manual ok", snapshotWith(report({step("agent-manual", S::ok), step("plugin", S::ok)})),
         SetupStage::connectAI},
        {"agents only skipped", snapshotWith(report({step("agent-claude", S::skip), step("plugin", S::ok)})),
         SetupStage::connectAI},
        {"ai skipped, none detected, all else ready",
         with(snapshotWith(report({step("figma", S::ok), step("plugin", S::ok), step("runtime", S::ok)})),
              [](Snapshot &s) { s.aiSkipped = true; }),
         SetupStage::done},
        {"plugin absent", snapshotWith(report({step("agent-claude", S::ok)})), SetupStage::addToFigma},
        {"plugin todo", snapshotWith(report({step("agent-claude", S::ok), step("plugin", S::todo)})),
         SetupStage::addToFigma},
        {"detected agent not ok, though ai skipped",
         with(snapshotWith(report({step("agent-codex", S::todo), step("plugin", S::ok)})),
              [](Snapshot &s) { s.aiSkipped = true; }),
         SetupStage::addToFigma},
        {"one agent ok, one failed",
         snapshotWith(
             report({step("agent-claude", S::ok), step("agent-codex", S::fail), step("plugin", S::ok)})),
         SetupStage::done},
        {"background node warn",
         snapshotWith(report({step("agent-claude", S::ok), step("plugin", S::ok), step("node", S::warn)})),
         SetupStage::addToFigma},
        {"background platform fail",
         snapshotWith(
             report({step("agent-claude", S::ok), step("plugin", S::ok), step("platform", S::fail)})),
         SetupStage::addToFigma},
        {"background relay skip passes",
         snapshotWith(report({step("agent-claude", S::ok), step("plugin", S::ok), step("relay", S::skip)})),
         SetupStage::done},
        {"skill todo is not background",
         snapshotWith(report({step("agent-claude", S::ok), step("plugin", S::ok), step("skill", S::todo)})),
         SetupStage::done},
        {"access neither granted nor skipped", with(ready, [](Snapshot &s) { s.accessGranted = false; }),
         SetupStage::allowOpening},
        {"access skipped", with(ready, [](Snapshot &s) { s.accessGranted = false, s.accessSkipped = true; }),
         SetupStage::done},
        {"plugin never seen", with(ready, [](Snapshot &s) { s.pluginSeen = false; }),
         SetupStage::openInFigma},
        {"open skipped", with(ready, [](Snapshot &s) { s.pluginSeen = false, s.openSkipped = true; }),
         SetupStage::done},
        {"running, first call, search time play no part",
         with(ready,
              [](Snapshot &s) { s.figmaRunning = true, s.firstCallSeen = true, s.aiSearchSince = 3.0; }),
         SetupStage::done},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Flow::stage(c.snapshot).caseName(), c.expected.caseName()) << c.name;
        EXPECT_EQ(Flow::isSetUp(c.snapshot), c.expected == SetupStage::done) << c.name;
    }
}

TEST(FlowStage, AccessOKIgnoresTheSkip) {
    Snapshot s = snapshotWith(readyReport());
    s.accessGranted = false;
    s.accessSkipped = true;
    EXPECT_FALSE(Flow::accessOK(s));
    s.accessGranted = true;
    EXPECT_TRUE(Flow::accessOK(s));
}

TEST(FlowReport, AgentPredicates) {
    struct Case {
        const char *name;
        EngineReport report;
        bool detected, anyConnected, connected;
        std::vector<std::string> names, connectedNames, configuredIds;
    };
    const Case cases[] = {
        {"no agents", report({step("figma", S::ok)}), false, false, false, {}, {}, {}},
        {"manual only, ok", report({step("agent-manual", S::ok)}), false, false, false, {}, {}, {}},
        {"one ok, one failed",
         report({step("agent-codex", S::fail), step("agent-claude", S::ok)}),
         true,
         true,
         false,
         {"Codex", "Claude Code"},
         {"Claude Code"},
         {"agent-claude"}},
        {"both ok beside a skipped manual",
         report({step("agent-claude", S::ok), step("agent-manual", S::skip), step("agent-codex", S::ok)}),
         true,
         true,
         true,
         {"Claude Code", "Codex"},
         {"Claude Code", "Codex"},
         {"agent-claude", "agent-codex"}},
        {"manual ok beside a todo claude",
         report({step("agent-manual", S::ok), step("agent-claude", S::todo)}),
         true,
         false,
         false,
         {"Claude Code"},
         {},
         {}},
        {"skipped agent is not named",
         report({step("agent-claude", S::skip), step("agent-codex", S::warn)}),
         true,
         false,
         false,
         {"Codex"},
         {},
         {}},
        {"unknown agent is detected but unnamed",
         report({step("agent-gemini", S::ok)}),
         true,
         true,
         true,
         {},
         {},
         {}},
        {"case matters", report({step("Agent-claude", S::ok)}), false, false, false, {}, {}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Flow::aiDetected(c.report), c.detected) << c.name;
        EXPECT_EQ(Flow::anyAIConnected(c.report), c.anyConnected) << c.name;
        EXPECT_EQ(Flow::aiConnected(c.report), c.connected) << c.name;
        EXPECT_EQ(Flow::aiNames(c.report), c.names) << c.name;
        EXPECT_EQ(Flow::connectedAINames(c.report), c.connectedNames) << c.name;
        std::vector<std::string> ids;
        for (const auto &agent : Flow::configuredAgents(c.report))
            ids.push_back(agent.id);
        EXPECT_EQ(ids, c.configuredIds) << c.name;
    }
}

TEST(FlowReport, FigmaPluginAndBackground) {
    EXPECT_TRUE(Flow::figmaInstalled(report({})));
    EXPECT_FALSE(Flow::figmaInstalled(report({step("figma", S::todo)})));
    EXPECT_TRUE(Flow::figmaInstalled(report({step("figma", S::warn)})));
    // The first "figma" step is the one that counts.
    EXPECT_TRUE(Flow::figmaInstalled(report({step("figma", S::ok), step("figma", S::fail)})));

    EXPECT_FALSE(Flow::addonReady(report({})));
    EXPECT_FALSE(Flow::addonReady(report({step("plugin", S::warn)})));
    EXPECT_TRUE(Flow::addonReady(report({step("plugin", S::ok)})));

    const auto r = report({step("platform", S::ok), step("skill", S::todo), step("node", S::skip),
                           step("runtime", S::warn), step("relay", S::ok)});
    std::vector<std::string> ids;
    for (const auto &s : Flow::backgroundSteps(r))
        ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"platform", "node", "runtime", "relay"}));
    EXPECT_FALSE(Flow::backgroundReady(r));
    EXPECT_TRUE(Flow::backgroundReady(report({step("skill", S::fail)})));
    EXPECT_TRUE(Flow::backgroundReady(report({step("node", S::skip), step("relay", S::ok)})));
}

TEST(FlowReport, PluginOpen) {
    EngineReport r = report({});
    EXPECT_FALSE(Flow::pluginOpen(r));
    r.openFiles = {test::openFile("Old", true), test::openFile(std::nullopt, true)};
    EXPECT_FALSE(Flow::pluginOpen(r));
    r.openFiles.push_back(test::openFile(std::nullopt));
    EXPECT_TRUE(Flow::pluginOpen(r));
    r.openFiles.clear();
    r.currentFile = "Design";
    EXPECT_TRUE(Flow::pluginOpen(r));
}

TEST(FlowSnapshot, FigmaFirstOpenAndRestart) {
    auto withPlugin = [](EngineStep plugin, bool running) {
        Snapshot s = snapshotWith(report({step("agent-claude", S::ok), std::move(plugin)}));
        s.figmaRunning = running;
        return s;
    };
    const EngineStep firstLaunch = step("plugin", S::todo, "", "needs-figma-launch");
    // Whatever the parsed state, the raw word decides.
    const EngineStep firstLaunchOk = step("plugin", S::ok, "", "needs-figma-launch");

    EXPECT_FALSE(Flow::needsFigmaFirstOpen(Snapshot{}));
    EXPECT_TRUE(Flow::needsFigmaFirstOpen(withPlugin(firstLaunch, false)));
    EXPECT_TRUE(Flow::needsFigmaFirstOpen(withPlugin(firstLaunchOk, false)));
    EXPECT_FALSE(
        Flow::needsFigmaFirstOpen(withPlugin(step("plugin", S::todo, "", "Needs-Figma-Launch"), false)));
    EXPECT_FALSE(Flow::needsFigmaFirstOpen(snapshotWith(report({}))));

    EXPECT_TRUE(Flow::needsFigmaRestart(withPlugin(step("plugin", S::todo), true)));
    EXPECT_FALSE(Flow::needsFigmaRestart(withPlugin(step("plugin", S::todo), false)));
    EXPECT_FALSE(Flow::needsFigmaRestart(withPlugin(step("plugin", S::ok), true)));
    EXPECT_FALSE(Flow::needsFigmaRestart(withPlugin(firstLaunch, true)));
    Snapshot noPlugin = snapshotWith(report({}));
    noPlugin.figmaRunning = true;
    EXPECT_TRUE(Flow::needsFigmaRestart(noPlugin));
    Snapshot noReport;
    noReport.figmaRunning = true;
    EXPECT_FALSE(Flow::needsFigmaRestart(noReport));
}

TEST(FlowSnapshot, NeedsQuietUpdate) {
    struct Case {
        const char *name;
        std::optional<EngineReport> report;
        bool expected;
    };
    const Case cases[] = {
        {"no report", std::nullopt, false},
        {"runtime todo, relay and skill behind, manual agent ok",
         report({step("runtime", S::todo), step("relay", S::fail), step("skill", S::warn),
                 step("plugin", S::ok), step("agent-manual", S::ok), step("figma", S::ok)}),
         true},
        {"runtime fail",
         report({step("runtime", S::fail), step("plugin", S::ok), step("agent-claude", S::ok)}), false},
        {"runtime absent", report({step("plugin", S::ok), step("agent-claude", S::ok)}), false},
        {"node todo beside runtime todo",
         report({step("runtime", S::todo), step("node", S::todo), step("plugin", S::ok),
                 step("agent-claude", S::ok)}),
         false},
        {"another agent skipped",
         report({step("runtime", S::todo), step("plugin", S::ok), step("agent-claude", S::ok),
                 step("agent-codex", S::skip)}),
         false},
        {"plugin not ok",
         report({step("runtime", S::todo), step("plugin", S::todo), step("agent-claude", S::ok)}), false},
        {"no agent ok", report({step("runtime", S::todo), step("plugin", S::ok), step("figma", S::ok)}),
         false},
    };
    for (const auto &c : cases) {
        Snapshot s;
        s.report = c.report;
        EXPECT_EQ(Flow::needsQuietUpdate(s), c.expected) << c.name;
    }
}

TEST(FlowSnapshot, AISearchPatience) {
    EXPECT_EQ(Flow::aiSearchPatience, 20.0);
    EXPECT_FALSE(Flow::aiSearchGaveUp(std::nullopt, 1e9));
    EXPECT_FALSE(Flow::aiSearchGaveUp(100.0, 119.9));
    EXPECT_TRUE(Flow::aiSearchGaveUp(100.0, 120.0));
    EXPECT_TRUE(Flow::aiSearchGaveUp(100.0, 500.0));
    EXPECT_FALSE(Flow::aiSearchGaveUp(100.0, 50.0));
}

} // namespace
} // namespace tessaron
