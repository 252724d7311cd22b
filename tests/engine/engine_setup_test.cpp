// `tessaron setup` as a process in a throw-away home: idempotent, and killed at any moment it leaves every
// file of ours whole, and the next run finishes the job.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "engine/skills.h"
#include "engine_home.h"

namespace {

using namespace tessaron::testing;
using nlohmann::json;

std::string stateOf(const json &report, const std::string &id) {
    for (const auto &s : report["steps"])
        if (s["id"] == id)
            return s["state"];
    return "(absent)";
}

fs::path pluginSource(const std::string &name) {
    return binaryDir() / "lib/tessaron/plugin" / name;
}

constexpr char olderCode[] = "// an older plugin\n";

// Every file of ours that exists is whole: what a finished write of it holds.
void expectWhole(const EngineHome &home, const std::string &when) {
    const fs::path token = home.dataDir() / "install-token";
    if (fs::exists(token)) {
        const json t = json::parse(readAll(token), nullptr, false);
        EXPECT_TRUE(t.is_object() && std::regex_match(t.value("current", ""), std::regex("[0-9a-f]{64}")))
            << when << ": " << readAll(token);
        EXPECT_EQ(fs::status(token).permissions() & fs::perms::all, fs::perms(0600)) << when;
    }
    for (const char *name : {"manifest.json", "code.js"}) {
        const fs::path file = home.dataDir() / "plugin" / name;
        if (fs::exists(file) && readAll(file) != olderCode)
            EXPECT_EQ(readAll(file), readAll(pluginSource(name))) << when << ": " << name;
    }
    const fs::path ui = home.dataDir() / "plugin/ui.html";
    if (fs::exists(ui)) {
        const std::string text = readAll(ui), source = readAll(pluginSource("ui.html"));
        EXPECT_EQ(text.find("__TESSARON_"), std::string::npos) << when;
        EXPECT_EQ(text.substr(text.size() - 200), source.substr(source.size() - 200)) << when;
    }
    const fs::path entry = home.configHome() / "autostart/tessaron-relay.desktop";
    if (fs::exists(entry))
        EXPECT_NE(readAll(entry).find("X-GNOME-Autostart-enabled=true\n"), std::string::npos) << when;
    for (const fs::path skill :
         {home.home / ".claude/skills/tessaron/SKILL.md", home.codexHome() / "skills/tessaron/SKILL.md"})
        if (fs::exists(skill))
            EXPECT_EQ(readAll(skill), tessaron::engine::skillText()) << when;
}

std::vector<std::string> temporaries(const EngineHome &home) {
    std::vector<std::string> found;
    for (const auto &e : fs::recursive_directory_iterator(home.home))
        if (std::regex_match(e.path().filename().string(), std::regex("\\..*\\.[A-Za-z0-9]{6}")))
            found.push_back(e.path().string());
    return found;
}

TEST(EngineSetup, InstallsEverythingAndASecondRunChangesNothing) {
    EngineHome home;
    home.installFigma(true);
    home.fakeAgent("claude");
    home.fakeAgent("codex");
    const ProcessRun first = home.engine({"setup", "--json"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const json report = json::parse(first.out);
    for (const char *id : {"figma", "agent-claude", "agent-codex", "runtime", "relay", "skill"})
        EXPECT_EQ(stateOf(report, id), "ok") << id;
    EXPECT_EQ(stateOf(report, "plugin"), "todo") << "ready, not yet connected from Figma";

    const std::string token = readAll(home.dataDir() / "install-token");
    const std::string ui = readAll(home.dataDir() / "plugin/ui.html");
    const json t = json::parse(token);
    EXPECT_NE(ui.find(t["current"].get<std::string>()), std::string::npos);
    EXPECT_NE(ui.find("[" + home.ports + "]"), std::string::npos);
    EXPECT_EQ(fs::status(home.dataDir()).permissions() & fs::perms::all, fs::perms(0700));
    EXPECT_NE(readAll(home.home / ".claude.json").find(enginePath().string()), std::string::npos);

    const ProcessRun second = home.engine({"setup", "--json", "--restart-figma"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(readAll(home.dataDir() / "install-token"), token)
        << "the token stays while the files are current";
    EXPECT_EQ(readAll(home.dataDir() / "plugin/ui.html"), ui);

    // Files replaced by an older engine: a fresh token, the old one kept as the previous.
    writeFile(home.dataDir() / "plugin/code.js", "// an older plugin\n");
    ASSERT_EQ(home.engine({"setup"}).status, 0);
    const json rotated = json::parse(readAll(home.dataDir() / "install-token"));
    EXPECT_NE(rotated["current"], t["current"]);
    EXPECT_EQ(rotated["previous"], t["current"]);
    EXPECT_EQ(readAll(home.dataDir() / "plugin/code.js"), readAll(pluginSource("code.js")));
}

TEST(EngineSetup, KilledAtAnyMomentLeavesWholeFilesAndTheNextRunFinishes) {
    EngineHome home;
    home.installFigma(true);
    home.fakeAgent("claude");
    home.fakeAgent("codex");
    // Kill it earlier and later each time; now and then let a run end, so later runs kill it while it
    // replaces files rather than while it creates them.
    int kills = 0;
    for (int delayUs :
         {0, 300, 1000, 2000, 3000, 5000, 8000, 12000, 20000, 30000, 50000, 80000, 120000, 200000, 400000}) {
        const ProcessRun run = runProcess({enginePath().string(), "setup", "--json"}, home.environment(), {},
                                          std::chrono::seconds(120), std::chrono::microseconds(delayUs + 1));
        kills += run.status == 128 + SIGKILL;
        expectWhole(home, "killed after " + std::to_string(delayUs) + " us");
        if (delayUs == 30000)
            writeFile(home.dataDir() / "plugin/code.js", olderCode);
    }
    EXPECT_GE(kills, 5) << "the runs ended before they could be killed";
    home.stopRelays();
    const ProcessRun last = home.engine({"setup", "--json"});
    ASSERT_EQ(last.status, 0) << last.out << last.err;
    const json report = json::parse(last.out);
    for (const char *id : {"agent-claude", "agent-codex", "runtime", "relay", "skill"})
        EXPECT_EQ(stateOf(report, id), "ok") << id;
    expectWhole(home, "after the last run");
    EXPECT_EQ(temporaries(home), std::vector<std::string>{});
    EXPECT_EQ(readAll(home.dataDir() / "plugin/code.js"), readAll(pluginSource("code.js")));
}

TEST(EngineSetup, AStepThatFailsLeavesTheOthersDone) {
    EngineHome home;
    home.installFigma(true);
    home.fakeAgent("codex");
    // Claude Code refuses to add anything.
    writeFile(home.bin / "claude", "#!/bin/sh\nexit 1\n", fs::perms(0755));
    const ProcessRun run = home.engine({"setup", "--json"});
    EXPECT_EQ(run.status, 1);
    const json report = json::parse(run.out);
    EXPECT_EQ(stateOf(report, "agent-claude"), "fail");
    EXPECT_EQ(stateOf(report, "agent-codex"), "ok");
    EXPECT_EQ(stateOf(report, "runtime"), "ok");
    EXPECT_TRUE(fs::exists(home.dataDir() / "plugin/ui.html"));
}

} // namespace
