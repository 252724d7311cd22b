#include "core/flow_health.h"

#include <gtest/gtest.h>

#include "support/lang_guard.h"
#include "support/report_builder.h"

namespace tessaron {
namespace {

using test::readyReport;
using test::report;
using test::snapshotWith;
using test::step;
using S = StepState;

HealthItem itemOf(const Snapshot &snapshot, ItemKind kind) {
    for (auto &item : Flow::health(snapshot)) {
        if (item.kind == kind)
            return item;
    }
    ADD_FAILURE() << "no item " << kind.rawValue();
    return {};
}

// Detail, fix and label of one item in both interface languages.
struct Shown {
    Health health;
    std::string detailEn, detailZh;
    std::optional<Fix> fix;
    std::optional<std::string> labelEn, labelZh;
};

void expectShown(const Snapshot &snapshot, ItemKind kind, const Shown &expected, const char *name) {
    HealthItem en, zh;
    {
        LangGuard guard(Lang::en);
        en = itemOf(snapshot, kind);
    }
    {
        LangGuard guard(Lang::zh);
        zh = itemOf(snapshot, kind);
    }
    EXPECT_EQ(en.health, expected.health) << name;
    EXPECT_EQ(en.detail, expected.detailEn) << name;
    EXPECT_EQ(zh.detail, expected.detailZh) << name;
    EXPECT_EQ(en.fix, expected.fix) << name;
    EXPECT_EQ(zh.fix, expected.fix) << name;
    EXPECT_EQ(en.fixLabel, expected.labelEn) << name;
    EXPECT_EQ(zh.fixLabel, expected.labelZh) << name;
}

Snapshot running(Snapshot s, bool on = true) {
    s.figmaRunning = on;
    return s;
}

TEST(FlowHealth, NoReportNoItems) {
    EXPECT_TRUE(Flow::health(Snapshot{}).empty());
}

TEST(FlowHealth, TitlesAndOrder) {
    Snapshot s = snapshotWith(readyReport());
    s.report->openFiles = {test::openFile("Plan", true)};
    struct Title {
        ItemKind kind;
        const char *en, *zh;
    };
    const Title titles[] = {
        {ItemKind::figma, "Figma app", "Figma 应用"},
        {ItemKind::ai, "Your AI", "你的 AI"},
        {ItemKind::addon, "Tessaron in Figma", "Figma 中的 Tessaron"},
        {ItemKind::open, "Tessaron panel", "Tessaron 面板"},
        {ItemKind::access, "Open things in Figma", "在 Figma 中打开"},
    };
    for (Lang lang : {Lang::en, Lang::zh}) {
        LangGuard guard(lang);
        const auto items = Flow::health(s);
        ASSERT_EQ(items.size(), std::size(titles));
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].kind, titles[i].kind);
            EXPECT_EQ(items[i].title, lang == Lang::en ? titles[i].en : titles[i].zh);
            EXPECT_EQ(items[i].fix.has_value(), items[i].fixLabel.has_value());
        }
    }
    s.report->openFiles.clear();
    EXPECT_EQ(Flow::health(s).size(), 4u);
}

TEST(FlowHealth, FigmaItem) {
    expectShown(running(snapshotWith(readyReport())), ItemKind::figma,
                {Health::good, "Installed and open", "已安装，已打开", {}, {}, {}}, "running");
    expectShown(snapshotWith(readyReport()), ItemKind::figma,
                {Health::good, "Installed, not open", "已安装，未打开", {}, {}, {}}, "closed");
    expectShown(snapshotWith(report({step("figma", S::todo)})), ItemKind::figma,
                {Health::needsFix, "Not found on this computer", "这台电脑上没有找到", Fix::installFigma,
                 "Get Figma", "下载 Figma"},
                "missing");
}

TEST(FlowHealth, AIItem) {
    struct Case {
        const char *name;
        EngineReport report;
        Shown shown;
    };
    const Case cases[] = {
        {"both ok",
         report({step("agent-claude", S::ok), step("agent-codex", S::ok)}),
         {Health::good, "Claude Code and Codex set up", "已为 Claude Code 和 Codex 设置", {}, {}, {}}},
        {"one ok, one failed",
         report({step("agent-claude", S::ok), step("agent-codex", S::fail)}),
         {Health::needsFix, "Claude Code set up. Codex is not set up yet",
          "已为 Claude Code 设置。Codex 还没有设置", Fix::setUp, "Set up", "设置"}},
        {"both todo",
         report({step("agent-claude", S::todo), step("agent-codex", S::todo)}),
         {Health::needsFix, "Claude Code and Codex is not set up yet", "Claude Code 和 Codex 还没有设置",
          Fix::setUp, "Set up", "设置"}},
        {"only manual",
         report({step("agent-manual", S::ok)}),
         {Health::needsFix, "Claude Code or Codex not found", "没有找到 Claude Code 或 Codex",
          Fix::openAIHelp, "How to get one", "如何获取"}},
        {"manual failed, none else",
         report({step("agent-manual", S::fail)}),
         {Health::needsFix, "Claude Code or Codex not found", "没有找到 Claude Code 或 Codex",
          Fix::openAIHelp, "How to get one", "如何获取"}},
        {"skipped agent is not detected",
         report({step("agent-claude", S::ok), step("agent-codex", S::skip)}),
         {Health::good, "Claude Code set up", "已为 Claude Code 设置", {}, {}, {}}},
    };
    for (const auto &c : cases)
        expectShown(snapshotWith(c.report), ItemKind::ai, c.shown, c.name);
}

TEST(FlowHealth, AddonItem) {
    const EngineStep claude = step("agent-claude", S::ok);
    const EngineStep firstLaunch = step("plugin", S::todo, "", "needs-figma-launch");
    const Shown fallback{Health::needsFix,
                         "Something stopped working in the background",
                         "后台有部分功能停止了工作",
                         Fix::setUp,
                         "Fix",
                         "修复"};
    struct Case {
        const char *name;
        Snapshot snapshot;
        Shown shown;
    };
    const Case cases[] = {
        {"first launch, Figma closed",
         snapshotWith(report({claude, firstLaunch})),
         {Health::needsFix, "Figma has to open once before Tessaron can be added",
          "需要先打开一次 Figma，才能添加 Tessaron", Fix::launchFigma, "Open Figma", "打开 Figma"}},
        {"first launch, Figma running",
         running(snapshotWith(report({claude, firstLaunch}))),
         {Health::needsFix, "Waiting for Figma to finish opening", "等待 Figma 打开完成", {}, {}, {}}},
        {"added", snapshotWith(readyReport()), {Health::good, "Added", "已添加", {}, {}, {}}},
        {"not added",
         snapshotWith(report({claude, step("plugin", S::fail)})),
         {Health::needsFix, "Not added to Figma yet", "还没有添加到 Figma", Fix::setUp, "Add", "添加"}},
        {"no plugin step",
         snapshotWith(report({claude})),
         {Health::needsFix, "Not added to Figma yet", "还没有添加到 Figma", Fix::setUp, "Add", "添加"}},
        {"plain background failure shown in English only",
         snapshotWith(report({claude, step("plugin", S::ok), step("runtime", S::fail, "  Disk is full.\n")})),
         {Health::needsFix, "Disk is full.", "后台有部分功能停止了工作", Fix::setUp, "Fix", "修复"}},
        {"technical background failure",
         snapshotWith(
             report({claude, step("plugin", S::ok), step("relay", S::fail, "relay on port 9 refused")})),
         fallback},
        {"background warning only",
         snapshotWith(report({claude, step("plugin", S::ok), step("node", S::warn, "Old")})), fallback},
        {"a failed step that is not background is not quoted",
         snapshotWith(report({claude, step("plugin", S::ok), step("skill", S::fail, "Skill"),
                              step("node", S::todo, "Node")})),
         fallback},
        {"first failed background step is quoted",
         snapshotWith(report({claude, step("plugin", S::ok), step("node", S::warn, "Warned"),
                              step("platform", S::fail, "First"), step("relay", S::fail, "Second")})),
         {Health::needsFix, "First", "后台有部分功能停止了工作", Fix::setUp, "Fix", "修复"}},
    };
    for (const auto &c : cases)
        expectShown(c.snapshot, ItemKind::addon, c.shown, c.name);
}

TEST(FlowHealth, AccessItemIgnoresTheSkip) {
    Snapshot s = snapshotWith(readyReport());
    expectShown(s, ItemKind::access, {Health::good, "Allowed", "已允许", {}, {}, {}}, "granted");
    s.accessGranted = false;
    const Shown missing{Health::optional,
                        "Not allowed. You can open Tessaron in Figma yourself.",
                        "未允许。你可以自己在 Figma 中打开 Tessaron。",
                        Fix::allowOpening,
                        "Allow",
                        "允许"};
    expectShown(s, ItemKind::access, missing, "not granted");
    s.accessSkipped = true;
    expectShown(s, ItemKind::access, missing, "skipped");
}

TEST(FlowHealth, OutdatedPluginItem) {
    Snapshot s = snapshotWith(readyReport());
    s.report->openFiles = {test::openFile("Plan", true)};
    expectShown(s, ItemKind::open,
                {Health::needsFix,
                 "Tessaron in “Plan” is from an older version. Close it and open it again.",
                 "“Plan” 中的 Tessaron 是旧版本。请关闭后重新打开。",
                 {},
                 {},
                 {}},
                "outdated");
}

TEST(MenuStatus, LabelsAndSymbols) {
    struct Case {
        MenuStatus status;
        const char *caseName, *en, *zh, *symbol, *barSymbol;
    };
    const Case cases[] = {
        {MenuStatus::ready, "ready", "Ready", "就绪", "checkmark.circle.fill", "wand.and.stars"},
        {MenuStatus::needsAttention, "needsAttention", "Needs attention", "需要处理",
         "exclamationmark.triangle.fill", "exclamationmark.triangle"},
        {MenuStatus::figmaClosed, "figmaClosed", "Figma is closed", "Figma 未打开", "moon.zzz.fill",
         "moon.zzz"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.status.caseName(), c.caseName);
        EXPECT_EQ(c.status.symbol(), c.symbol);
        EXPECT_EQ(c.status.barSymbol(), c.barSymbol);
        LangGuard en(Lang::en);
        EXPECT_EQ(c.status.label(), c.en);
        LangGuard zh(Lang::zh);
        EXPECT_EQ(c.status.label(), c.zh);
    }
}

TEST(FlowMenuStatus, FromTheHealthItems) {
    auto change = [](Snapshot s, auto f) {
        f(s);
        return s;
    };
    const Snapshot ready = snapshotWith(readyReport());
    struct Case {
        const char *name;
        Snapshot snapshot;
        MenuStatus expected;
    };
    const Case cases[] = {
        {"no report", Snapshot{}, MenuStatus::needsAttention},
        {"no report but Figma running", running(Snapshot{}), MenuStatus::needsAttention},
        {"all good, Figma closed", ready, MenuStatus::figmaClosed},
        {"all good, Figma running", running(ready), MenuStatus::ready},
        {"access missing is optional", running(change(ready, [](Snapshot &s) { s.accessGranted = false; })),
         MenuStatus::ready},
        {"outdated plugin",
         running(
             change(ready, [](Snapshot &s) { s.report->openFiles = {test::openFile(std::nullopt, true)}; })),
         MenuStatus::needsAttention},
        {"agent not set up",
         running(snapshotWith(
             report({step("agent-claude", S::ok), step("agent-codex", S::todo), step("plugin", S::ok)}))),
         MenuStatus::needsAttention},
        {"figma missing", snapshotWith(report({step("figma", S::fail)})), MenuStatus::needsAttention},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Flow::menuStatus(c.snapshot).caseName(), c.expected.caseName()) << c.name;
}

TEST(HealthNames, CaseNames) {
    EXPECT_EQ(caseName(Health::needsFix), "needsFix");
    EXPECT_EQ(caseName(Health::optional), "optional");
    const std::pair<Fix, std::string_view> fixes[] = {
        {Fix::installFigma, "installFigma"},
        {Fix::openAIHelp, "openAIHelp"},
        {Fix::setUp, "setUp"},
        {Fix::allowOpening, "allowOpening"},
        {Fix::openFigma, "openFigma"},
        {Fix::launchFigma, "launchFigma"},
    };
    for (const auto &[fix, name] : fixes)
        EXPECT_EQ(caseName(fix), name);
}

} // namespace
} // namespace tessaron
