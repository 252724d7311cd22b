// Setup with the real Claude Code and Codex programs (npm, pinned in package.json; node_modules/.bin of
// the source tree), in a throw-away home: each agent ends up with our server, and Claude Code's own
// health check reaches it.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

TEST(EngineAgents, SetupRegistersWithTheRealAgents) {
    const fs::path programs = sourceDir() / "node_modules/.bin";
    if (!fs::exists(programs / "claude") || !fs::exists(programs / "codex"))
        GTEST_SKIP() << "claude or codex is not installed in " << programs
                     << " (scripts/install-deps installs them)";
    EngineHome home;
    home.extraPath.push_back(programs.string());
    home.installFigma(true);

    const ProcessRun setup = home.engine({"setup", "--json"});
    ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
    const json report = json::parse(setup.out);
    EXPECT_EQ(stateOf(report, "agent-claude"), "ok");
    EXPECT_EQ(stateOf(report, "agent-codex"), "ok");
    EXPECT_EQ(stateOf(report, "skill"), "ok");

    // Codex shows the entry.
    const ProcessRun codex = runProcess({(programs / "codex").string(), "mcp", "get", "tessaron", "--json"},
                                        home.environment(), {}, std::chrono::seconds(60), {}, -1, home.home);
    ASSERT_EQ(codex.status, 0) << codex.err;
    const json entry = json::parse(codex.out, nullptr, false);
    ASSERT_TRUE(entry.is_object()) << codex.out;
    EXPECT_EQ(entry["transport"]["command"], enginePath().string());
    EXPECT_EQ(entry["transport"]["args"], json::array({"mcp"}));
    EXPECT_EQ(entry["enabled"], true);

    // Claude Code, in a folder it trusts, lists the server as connected (its health check starts
    // `tessaron mcp` and talks to it).
    const fs::path settings = home.home / ".claude.json";
    json claude = json::parse(readAll(settings));
    claude["projects"][home.home.string()]["hasTrustDialogAccepted"] = true;
    writeFile(settings, claude.dump(2));
    const ProcessRun list = runProcess({(programs / "claude").string(), "mcp", "list"}, home.environment(),
                                       {}, std::chrono::seconds(90), {}, -1, home.home);
    ASSERT_EQ(list.status, 0) << list.out << list.err;
    bool connected = false;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);)
        connected =
            connected || (line.starts_with("tessaron: ") && line.find("Connected") != std::string::npos);
    EXPECT_TRUE(connected) << list.out;

    // A second setup leaves both entries as they are.
    const std::string before = readAll(home.codexHome() / "config.toml");
    ASSERT_EQ(home.engine({"setup"}).status, 0);
    EXPECT_EQ(readAll(home.codexHome() / "config.toml"), before);

    // Registered to a program that is gone: status says so, setup puts it right through the agent.
    const ProcessRun add =
        runProcess({(programs / "codex").string(), "mcp", "add", "tessaron", "--", "/gone/tessaron", "mcp"},
                   home.environment(), {}, std::chrono::seconds(60), {}, -1, home.home);
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(stateOf(json::parse(home.engine({"status", "--json"}).out), "agent-codex"), "fail");
    EXPECT_EQ(stateOf(json::parse(home.engine({"setup", "--json"}).out), "agent-codex"), "ok");
}

} // namespace
