#include "core/flow_connection.h"

#include <gtest/gtest.h>

#include "support/lang_guard.h"
#include "support/report_builder.h"

namespace tessaron {
namespace {

using test::openFile;
using test::report;
using test::snapshotWith;
using test::step;
using S = StepState;

ConnState stateOf(const Snapshot &snapshot, ConnKind kind, Lang lang) {
    LangGuard guard(lang);
    const auto states = Flow::connection(snapshot);
    EXPECT_EQ(states.size(), 4u);
    for (const auto &state : states) {
        if (state.kind == kind)
            return state;
    }
    ADD_FAILURE() << "no state " << kind.rawValue();
    return {};
}

struct Shown {
    ConnTick tick;
    std::string en, zh;
};

void expectShown(const Snapshot &snapshot, ConnKind kind, const Shown &expected, const char *name) {
    const ConnState en = stateOf(snapshot, kind, Lang::en);
    const ConnState zh = stateOf(snapshot, kind, Lang::zh);
    EXPECT_EQ(caseName(en.tick), caseName(expected.tick)) << name;
    EXPECT_EQ(en.detail, expected.en) << name;
    EXPECT_EQ(zh.detail, expected.zh) << name;
}

EngineReport withLoaded(EngineReport r, std::map<std::string, std::int64_t> loaded) {
    r.loaded = std::move(loaded);
    return r;
}

const EngineStep claude = step("agent-claude", S::ok);
const EngineStep codex = step("agent-codex", S::ok);

TEST(ConnKind, RawValuesRoundTripExactly) {
    const char *raw[] = {"config", "loaded", "pluginOnline", "firstCall"};
    for (std::size_t i = 0; i < std::size(ConnKind::all); ++i) {
        EXPECT_EQ(ConnKind(ConnKind::all[i]).rawValue(), raw[i]);
        EXPECT_EQ(ConnKind::fromRaw(raw[i]), ConnKind::all[i]);
    }
    EXPECT_EQ(ConnKind::fromRaw("pluginonline"), std::nullopt);
    EXPECT_EQ(ConnKind::fromRaw(""), std::nullopt);
}

TEST(FlowConnection, NoReportNoStates) {
    EXPECT_TRUE(Flow::connection(Snapshot{}).empty());
    EXPECT_EQ(Flow::firstConnectionProblem(Snapshot{}), std::nullopt);
}

TEST(FlowConnection, TitlesInOrder) {
    const Snapshot s = snapshotWith(report({}));
    struct Title {
        ConnKind kind;
        const char *en, *zh;
    };
    const Title titles[] = {
        {ConnKind::config, "Setting in your AI app", "AI 应用中的设置"},
        {ConnKind::loaded, "Loaded by your AI app", "AI 应用加载情况"},
        {ConnKind::pluginOnline, "Tessaron in a Figma file", "Figma 文件中的 Tessaron"},
        {ConnKind::firstCall, "First AI request", "第一次 AI 请求"},
    };
    for (Lang lang : {Lang::en, Lang::zh}) {
        LangGuard guard(lang);
        const auto states = Flow::connection(s);
        ASSERT_EQ(states.size(), 4u);
        for (std::size_t i = 0; i < states.size(); ++i) {
            EXPECT_EQ(states[i].kind, titles[i].kind);
            EXPECT_EQ(states[i].title, lang == Lang::en ? titles[i].en : titles[i].zh);
        }
    }
}

TEST(FlowConnection, ConfigAndLoaded) {
    struct Case {
        const char *name;
        EngineReport report;
        Shown config, loaded;
    };
    const Shown both{ConnTick::good, "Claude Code and Codex set up", "已为 Claude Code 和 Codex 设置"};
    const Case cases[] = {
        {"no configured agent",
         report({step("agent-claude", S::warn), step("agent-manual", S::ok)}),
         {ConnTick::needsFix, "Not set up in Claude Code or Codex yet",
          "还没有在 Claude Code 或 Codex 中设置"},
         {ConnTick::waiting, "Waiting for the step above", "等待上一步"}},
        {"both configured, no counts",
         report({claude, codex}),
         both,
         {ConnTick::unknown, "If Claude Code or Codex was open during setup, restart it once.",
          "如果设置时 Claude Code 或 Codex 已经打开，请重启一次。"}},
        {"counts 0 and 0",
         withLoaded(report({claude, codex}), {{"agent-claude", 0}, {"agent-codex", 0}}),
         both,
         {ConnTick::needsFix,
          "Open or restart Claude Code and Codex (quit it and open it again) so it loads Tessaron.",
          "请打开或重启 Claude Code 和 Codex（完全退出后再打开），让它加载 Tessaron。"}},
        {"counts 2 and 0",
         withLoaded(report({claude, codex}), {{"agent-claude", 2}, {"agent-codex", 0}}),
         both,
         {ConnTick::good, "Claude Code loaded Tessaron. To use Codex too, open or restart it.",
          "Claude Code 已加载 Tessaron。如果也要用 Codex，请打开或重启它。"}},
        {"counts 1 and 3",
         withLoaded(report({claude, codex}), {{"agent-claude", 1}, {"agent-codex", 3}}),
         both,
         {ConnTick::good, "Claude Code and Codex loaded Tessaron", "Claude Code 和 Codex 已加载 Tessaron"}},
        {"count 2 and one absent",
         withLoaded(report({codex, claude}), {{"agent-claude", 2}}),
         {ConnTick::good, "Codex and Claude Code set up", "已为 Codex 和 Claude Code 设置"},
         {ConnTick::good, "Claude Code loaded Tessaron", "Claude Code 已加载 Tessaron"}},
        {"count 0 and one absent: the agent known to be behind is named",
         withLoaded(report({claude, codex}), {{"agent-codex", 0}}),
         both,
         {ConnTick::needsFix, "Open or restart Codex (quit it and open it again) so it loads Tessaron.",
          "请打开或重启 Codex（完全退出后再打开），让它加载 Tessaron。"}},
        {"count of an agent that is not configured plays no part",
         withLoaded(report({claude, step("agent-codex", S::todo)}), {{"agent-codex", 4}}),
         {ConnTick::good, "Claude Code set up", "已为 Claude Code 设置"},
         {ConnTick::unknown, "If Claude Code was open during setup, restart it once.",
          "如果设置时 Claude Code 已经打开，请重启一次。"}},
    };
    for (const auto &c : cases) {
        const Snapshot s = snapshotWith(c.report);
        expectShown(s, ConnKind::config, c.config, c.name);
        expectShown(s, ConnKind::loaded, c.loaded, c.name);
    }
}

TEST(FlowConnection, PluginOnline) {
    auto with = [](std::optional<std::string> current, std::vector<OpenFile> files) {
        EngineReport r = report({});
        r.currentFile = std::move(current);
        r.openFiles = std::move(files);
        return snapshotWith(std::move(r));
    };
    const Shown notOpen{
        ConnTick::needsFix, "Not open in any Figma file. In Figma: Plugins › Development › Tessaron.",
        "还没有在任何 Figma 文件中打开。在 Figma 中选择：Plugins（插件）› Development（开发）› Tessaron。"};
    struct Case {
        const char *name;
        Snapshot snapshot;
        Shown shown;
    };
    const Case cases[] = {
        {"current file",
         with("Home", {openFile("Other")}),
         {ConnTick::good, "Open in “Home”", "已在 “Home” 中打开"}},
        {"first open file that is not outdated",
         with(std::nullopt, {openFile("Old", true), openFile("Design")}),
         {ConnTick::good, "Open in “Design”", "已在 “Design” 中打开"}},
        {"open file without a name",
         with(std::nullopt, {openFile(std::nullopt), openFile("Later")}),
         {ConnTick::good, "Open in a Figma file", "已在一个 Figma 文件中打开"}},
        {"only outdated files", with(std::nullopt, {openFile("Old", true)}), notOpen},
        {"nothing open", with(std::nullopt, {}), notOpen},
    };
    for (const auto &c : cases)
        expectShown(c.snapshot, ConnKind::pluginOnline, c.shown, c.name);
}

TEST(FlowConnection, FirstCall) {
    const Shown seen{ConnTick::good, "Your AI has edited or read a Figma file",
                     "AI 已经读取或编辑过 Figma 文件"};
    const Shown notSeen{ConnTick::waiting, "Ask your AI to use Tessaron", "让 AI 使用 Tessaron 试一次"};
    auto with = [](bool flag, std::vector<OpenFile> files) {
        EngineReport r = report({});
        r.openFiles = std::move(files);
        Snapshot s = snapshotWith(std::move(r));
        s.firstCallSeen = flag;
        return s;
    };
    expectShown(with(true, {}), ConnKind::firstCall, seen, "flag");
    expectShown(with(false, {openFile("A", true, 1)}), ConnKind::firstCall, seen,
                "an outdated file's call counts");
    expectShown(with(false, {openFile("A", false, 0), openFile("B")}), ConnKind::firstCall, notSeen,
                "0 or absent");
}

TEST(FlowConnection, FirstProblem) {
    // No configured agent: config comes first.
    EXPECT_EQ(Flow::firstConnectionProblem(snapshotWith(report({})))->kind, ConnKind::config);
    // Configured but not loaded, plugin not open either: loaded comes first.
    const Snapshot notLoaded = snapshotWith(withLoaded(report({claude}), {{"agent-claude", 0}}));
    EXPECT_EQ(Flow::firstConnectionProblem(notLoaded)->kind, ConnKind::loaded);
    // Unknown load count: the plugin check is next in line.
    EXPECT_EQ(Flow::firstConnectionProblem(snapshotWith(report({claude})))->kind, ConnKind::pluginOnline);
    // Everything fine, first call still to come: waiting is not a problem.
    EngineReport fine = withLoaded(report({claude}), {{"agent-claude", 1}});
    fine.currentFile = "Design";
    EXPECT_EQ(Flow::firstConnectionProblem(snapshotWith(fine)), std::nullopt);
}

TEST(FlowOutdated, FilesAndNotice) {
    struct Case {
        const char *name;
        std::vector<OpenFile> files;
        std::optional<std::string> en, zh;
    };
    const Case cases[] = {
        {"none outdated", {openFile("A")}, std::nullopt, std::nullopt},
        {"one named, one not",
         {openFile(std::nullopt, true), openFile("A"), openFile("Plan", true)},
         "Tessaron in “Plan” is from an older version. Close it and open it again.",
         "“Plan” 中的 Tessaron 是旧版本。请关闭后重新打开。"},
        {"two named",
         {openFile("Plan", true), openFile("Home", true)},
         "Tessaron in “Plan” and “Home” is from an older version. Close it and open it again.",
         "“Plan” 和 “Home” 中的 Tessaron 是旧版本。请关闭后重新打开。"},
        {"two without names",
         {openFile(std::nullopt, true), openFile(std::nullopt, true)},
         "Tessaron in a Figma file is from an older version. Close it and open it again.",
         "一个 Figma 文件 中的 Tessaron 是旧版本。请关闭后重新打开。"},
    };
    for (const auto &c : cases) {
        EngineReport r = report({});
        r.openFiles = c.files;
        LangGuard en(Lang::en);
        EXPECT_EQ(Flow::outdatedNotice(r), c.en) << c.name;
        LangGuard zh(Lang::zh);
        EXPECT_EQ(Flow::outdatedNotice(r), c.zh) << c.name;
    }
    EngineReport r = report({});
    r.openFiles = {openFile(std::nullopt, true), openFile("A"), openFile("Plan", true)};
    EXPECT_EQ(Flow::outdatedFiles(r), (std::vector<std::optional<std::string>>{std::nullopt, "Plan"}));
}

TEST(FlowTrySentence, WithAndWithoutAFile) {
    LangGuard en(Lang::en);
    EXPECT_EQ(Flow::trySentence(std::nullopt),
              "Use Tessaron to look at my open Figma file and suggest three ways to "
              "improve the layout. Don't change anything yet.");
    EXPECT_EQ(Flow::trySentence("Design"),
              "Use Tessaron to look at my open Figma file “Design” and suggest three "
              "ways to improve the layout. Don't change anything yet.");
    LangGuard zh(Lang::zh);
    EXPECT_EQ(Flow::trySentence(std::nullopt),
              "用 Tessaron 看一下我打开的 Figma 文件，提出三个改进布局的建议。先不要做任何修改。");
    EXPECT_EQ(Flow::trySentence("Design"),
              "用 Tessaron 看一下我打开的 Figma 文件 “Design”，提出三个改进布局的建议。先不要做任何修改。");
}

} // namespace
} // namespace tessaron
