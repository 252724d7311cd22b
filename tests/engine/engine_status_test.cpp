// `tessaron status --json` run as a process in a throw-away home, read through tools/inspect the way the
// app reads it: the stage a person would expect at each point, and an honest report whatever the files
// hold.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "core/l10n.h"
#include "core/report.h"
#include "engine_home.h"
#include "stand_in_relay.h"
#include "version.h"

namespace {

using namespace tessaron::testing;
using nlohmann::json;

json parse(const std::string &text) {
    return json::parse(text, nullptr, false);
}

std::string stateOf(const json &report, const std::string &id) {
    for (const auto &s : report["steps"])
        if (s["id"] == id)
            return s["state"];
    return "(absent)";
}

// Runs status, checks what holds for every report, and gives the report and what inspect derived.
struct Seen {
    json report;
    json app;
};

Seen status(const EngineHome &home, const std::vector<std::string> &inspectFlags = {}) {
    const ProcessRun run = home.engine({"status", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    Seen seen{parse(run.out), {}};
    EXPECT_TRUE(seen.report.is_object()) << run.out;
    if (!seen.report.is_object())
        return seen;
    tessaron::L10n::setLang(tessaron::Lang::en);
    std::set<std::string> ids;
    for (const auto &s : seen.report["steps"]) {
        const std::string message = s["message"];
        EXPECT_EQ(tessaron::PlainEnglish::safe(message), message) << "the app would hide: " << message;
        ids.insert(s["id"].get<std::string>());
    }
    EXPECT_FALSE(ids.contains("node"));
    for (const char *id : {"figma", "agent-claude", "agent-codex", "plugin", "runtime", "relay", "skill"})
        EXPECT_TRUE(ids.contains(id)) << id;
    const ProcessRun derived = home.inspect(run.out, inspectFlags);
    EXPECT_EQ(derived.status, 0) << derived.err;
    seen.app = parse(derived.out);
    return seen;
}

std::string snapshotLine(const std::string &port, const std::string &portProblem, int pluginSessions) {
    json plugins = json::array();
    json sessions = json::array();
    for (int i = 0; i < pluginSessions; ++i)
        plugins.push_back({{"fileName", "Poster " + std::to_string(i + 1)},
                           {"pluginVersion", TESSARON_VERSION},
                           {"outdated", false},
                           {"completedCalls", 2},
                           {"boundSessions", 1},
                           {"busy", false},
                           {"connectedMs", 1},
                           {"lastActiveMs", 2 + i}});
    if (pluginSessions > 0)
        sessions.push_back(
            {{"client", "claude-code"}, {"agent", "claude"}, {"pid", 1}, {"boundFile", "Poster 1"}});
    json s = {{"type", "snapshot"},        {"relayVersion", TESSARON_VERSION},
              {"port", std::stoi(port)},   {"portProblem", portProblem},
              {"plugins", plugins},        {"mcpSessions", sessions},
              {"refused", json::object()}, {"errors", json::array()}};
    if (pluginSessions > 0)
        s["currentFile"] = "Poster " + std::to_string(pluginSessions);
    return s.dump();
}

std::string firstPort(const EngineHome &home) {
    return home.ports.substr(0, home.ports.find(','));
}

TEST(EngineStatus, StageAtEachPointOfSetup) {
    EngineHome home;
    // No Figma client at all.
    {
        const Seen seen = status(home);
        EXPECT_EQ(stateOf(seen.report, "figma"), "todo");
        EXPECT_EQ(seen.app["stage"], "install_figma");
    }
    // A client that has never been started; no agent anywhere.
    home.installFigma(false);
    {
        const Seen seen = status(home);
        EXPECT_EQ(stateOf(seen.report, "figma"), "ok");
        EXPECT_EQ(stateOf(seen.report, "agent-claude"), "skip");
        EXPECT_EQ(stateOf(seen.report, "plugin"), "needs-figma-launch");
        EXPECT_EQ(seen.app["stage"], "connect_ai");
        EXPECT_EQ(seen.app["needsFigmaFirstOpen"], true);
    }
    // Claude Code found, not registered.
    home.fakeAgent("claude");
    {
        const Seen seen = status(home);
        EXPECT_EQ(stateOf(seen.report, "agent-claude"), "todo");
        EXPECT_EQ(stateOf(seen.report, "agent-codex"), "skip");
        EXPECT_EQ(seen.app["stage"], "add_to_figma");
        EXPECT_EQ(seen.app["needsFigmaFirstOpen"], true);
    }
    // Setup with the client still never started: everything but the plugin step is done.
    ASSERT_EQ(home.engine({"setup", "--json"}).status, 0);
    {
        const Seen seen = status(home);
        EXPECT_EQ(stateOf(seen.report, "agent-claude"), "ok");
        EXPECT_EQ(stateOf(seen.report, "runtime"), "ok");
        EXPECT_EQ(stateOf(seen.report, "relay"), "ok");
        EXPECT_EQ(stateOf(seen.report, "skill"), "ok");
        EXPECT_EQ(stateOf(seen.report, "plugin"), "needs-figma-launch");
        EXPECT_EQ(seen.app["stage"], "add_to_figma");
        ASSERT_TRUE(seen.report["claude"].is_object());
        EXPECT_EQ(seen.report["claude"]["loaded"], 0);
    }
    // The client has run once: the files are in place, the plugin has not connected yet.
    home.installFigma(true);
    {
        const Seen seen = status(home);
        EXPECT_EQ(stateOf(seen.report, "plugin"), "todo");
        EXPECT_EQ(seen.app["stage"], "add_to_figma");
        EXPECT_EQ(seen.app["needsFigmaFirstOpen"], false);
    }
    // The relay gone while its service is installed.
    home.stopRelays();
    {
        const Seen seen = status(home);
        EXPECT_EQ(stateOf(seen.report, "relay"), "fail");
        EXPECT_FALSE(seen.report.contains("claude")) << "no relay: the sessions are not known";
        EXPECT_EQ(seen.app["stage"], "add_to_figma");
    }
    // A relay (stand-in) with two plugin sessions: the plugin has connected, Figma runs.
    {
        StandInRelay relay(home.dataDir() / "relay.sock", snapshotLine(firstPort(home), "", 2));
        const Seen seen = status(home, {"--access-granted"});
        EXPECT_EQ(stateOf(seen.report, "relay"), "ok");
        EXPECT_EQ(stateOf(seen.report, "plugin"), "ok");
        EXPECT_EQ(seen.report["figmaRunning"], true);
        EXPECT_EQ(seen.report["currentFile"], "Poster 2");
        EXPECT_EQ(seen.report["openFiles"].size(), 2u);
        EXPECT_EQ(seen.report["claude"]["loaded"], 1);
        EXPECT_EQ(seen.app["stage"], "open_in_figma") << "the app has not seen the plugin open yet";
        const Seen seenByApp = status(home, {"--access-granted", "--plugin-seen"});
        EXPECT_EQ(seenByApp.app["stage"], "done");
    }
    // The relay could not get its port.
    {
        StandInRelay relay(home.dataDir() / "relay.sock", snapshotLine("0", "Port 41000 is taken", 0));
        const Seen seen = status(home, {"--access-granted", "--plugin-seen"});
        EXPECT_EQ(stateOf(seen.report, "relay"), "fail");
        EXPECT_EQ(seen.app["stage"], "add_to_figma");
    }
    // Something listens on relay.sock and never answers: status still answers, promptly.
    {
        StandInRelay relay(home.dataDir() / "relay.sock", "", true);
        const auto start = std::chrono::steady_clock::now();
        const Seen seen = status(home);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(stateOf(seen.report, "relay"), "fail");
    }
    // Registered to a program that is gone.
    writeFile(home.home / ".claude.json",
              R"({"mcpServers":{"tessaron":{"command":"/gone/tessaron","args":["mcp"]}}})");
    {
        const Seen seen = status(home);
        EXPECT_EQ(stateOf(seen.report, "agent-claude"), "fail");
        EXPECT_EQ(seen.app["stage"], "add_to_figma");
    }
}

TEST(EngineStatus, AgentPickedByHandIsFoundAndNamed) {
    EngineHome home;
    home.installFigma(true);
    const fs::path picked = home.root / "tools/claude-code/claude";
    writeFile(picked, "#!/bin/sh\n", fs::perms(0755));
    writeFile(home.dataDir() / "agent-paths.json", json{{"claude", picked.string()}}.dump());
    const Seen seen = status(home);
    EXPECT_EQ(stateOf(seen.report, "agent-claude"), "todo");
    EXPECT_EQ(stateOf(seen.report, "agent-manual"), "todo");
    EXPECT_EQ(seen.app["stage"], "add_to_figma");
}

// Bad files never break status: each gives a report with the state that says what is wrong.
TEST(EngineStatus, BadInputGivesAnHonestReport) {
    const std::string big(50u << 20, 'x');
    std::string bigValid = "{\"history\":[";
    while (bigValid.size() < (50u << 20))
        bigValid += "\"" + std::string(1000, 'h') + "\",";
    bigValid += "\"end\"],\"mcpServers\":{\"tessaron\":{\"command\":\"/bin/sh\",\"args\":[\"mcp\"]}}}";

    enum class Kind { file, directory, fifo, unreadable };
    struct Case {
        const char *name;
        const char *file; // relative to home
        Kind kind;
        std::string content;
        const char *step;
        const char *state;
    } const cases[] = {
        {"claude: truncated", ".claude.json", Kind::file, R"({"mcpServers":{"tessaron":{"comm)",
         "agent-claude", "fail"},
        {"claude: not JSON", ".claude.json", Kind::file, "mcpServers: tessaron\n", "agent-claude", "fail"},
        {"claude: a directory", ".claude.json", Kind::directory, "", "agent-claude", "fail"},
        {"claude: a named pipe", ".claude.json", Kind::fifo, "", "agent-claude", "fail"},
        {"claude: unreadable", ".claude.json", Kind::unreadable, "{}", "agent-claude", "fail"},
        {"claude: 50 MB of junk", ".claude.json", Kind::file, big, "agent-claude", "fail"},
        {"claude: 50 MB, our entry at the end", ".claude.json", Kind::file, bigValid, "agent-claude", "ok"},
        {"codex: truncated", ".codex/config.toml", Kind::file, "[mcp_servers.tessaron]\ncommand = \"/bin",
         "agent-codex", "fail"},
        {"codex: not TOML", ".codex/config.toml", Kind::file, "{\"mcp_servers\": 1}", "agent-codex", "fail"},
        {"codex: a directory", ".codex/config.toml", Kind::directory, "", "agent-codex", "fail"},
        {"codex: a named pipe", ".codex/config.toml", Kind::fifo, "", "agent-codex", "fail"},
        {"codex: unreadable", ".codex/config.toml", Kind::unreadable, "", "agent-codex", "fail"},
        {"codex: 50 MB", ".codex/config.toml", Kind::file, "# " + big + "\n", "agent-codex", "fail"},
        {"codex: our entry", ".codex/config.toml", Kind::file,
         "[mcp_servers.tessaron]\ncommand = \"/bin/sh\"\n", "agent-codex", "ok"},
        {"codex: switched off", ".codex/config.toml", Kind::file,
         "[mcp_servers.tessaron]\ncommand = \"/bin/sh\"\nenabled = false\n", "agent-codex", "todo"},
    };
    for (const Case &c : cases) {
        EngineHome home;
        home.installFigma(true);
        home.fakeAgent("claude");
        home.fakeAgent("codex");
        const fs::path file = home.home / c.file;
        fs::create_directories(file.parent_path());
        int uid = -1;
        switch (c.kind) {
        case Kind::file:
            writeFile(file, c.content);
            break;
        case Kind::directory:
            fs::create_directories(file);
            break;
        case Kind::fifo:
            ::mkfifo(file.c_str(), 0644);
            break;
        case Kind::unreadable:
            writeFile(file, c.content, fs::perms::none);
            if (::geteuid() == 0) {
                // Root reads any file: run the engine as nobody, in a home nobody may enter.
                uid = 65534;
                for (fs::path p = file.parent_path(); p.string().size() >= home.root.string().size();
                     p = p.parent_path())
                    fs::permissions(p, fs::perms(0755));
                fs::permissions(home.bin, fs::perms(0755));
                for (const auto &e : fs::directory_iterator(home.bin))
                    fs::permissions(e.path(), fs::perms(0755));
                fs::permissions(home.dataHome(), fs::perms(0755));
            }
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const ProcessRun run = home.engine({"status", "--json"}, uid);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        const json report = parse(run.out);
        ASSERT_TRUE(report.is_object()) << c.name;
        EXPECT_EQ(stateOf(report, c.step), c.state) << c.name;
        EXPECT_EQ(stateOf(report, "figma"), "ok") << c.name;
    }
}

TEST(EngineStatus, JunkInAgentPathsIsIgnored) {
    for (const std::string &junk :
         std::vector<std::string>{"not json", "[]", "{\"codex\": 5}", "{\"codex\": \"relative/codex\"}",
                                  "{\"codex\": \"/nonexistent/codex\"}", "{\"codex\": \"/tmp\"}",
                                  "{\"codex\": null}", std::string("{\"codex\": \"\xff\xfe\"}")}) {
        EngineHome home;
        home.installFigma(true);
        home.fakeAgent("claude");
        writeFile(home.dataDir() / "agent-paths.json", junk);
        const ProcessRun run = home.engine({"status", "--json"});
        EXPECT_EQ(run.status, 0) << junk;
        const json report = parse(run.out);
        ASSERT_TRUE(report.is_object()) << junk;
        EXPECT_EQ(stateOf(report, "agent-codex"), "skip") << junk;
        EXPECT_EQ(stateOf(report, "agent-manual"), "(absent)") << junk;
        EXPECT_EQ(stateOf(report, "agent-claude"), "todo") << junk;
    }
}

TEST(EngineStatus, WritesNothingAndStartsNothing) {
    EngineHome home;
    home.installFigma(true);
    // An agent that would leave a mark if anything ran it.
    writeFile(home.bin / "claude", "#!/bin/sh\ntouch '" + (home.root / "ran").string() + "'\n",
              fs::perms(0755));
    std::vector<std::string> listing;
    for (const auto &e : fs::recursive_directory_iterator(home.root))
        listing.push_back(e.path().string());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(home.engine({"status", "--json"}).status, 0);
        EXPECT_EQ(home.engine({"status"}).status, 0);
    }
    std::vector<std::string> after;
    for (const auto &e : fs::recursive_directory_iterator(home.root))
        after.push_back(e.path().string());
    EXPECT_EQ(after, listing);
}

TEST(EngineCommandLine, FlagErrorsExitTwo) {
    EngineHome home;
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"status", "--yaml"},
                                               {"status", "--json", "--json"},
                                               {"setup", "extra"},
                                               {"doctor", "--json"},
                                               {"open-plugin", "now"},
                                               {"frobnicate"},
                                               {"--frobnicate"}}) {
        const ProcessRun run = home.engine(args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_EQ(home.engine({"--version"}).out, std::string("tessaron ") + TESSARON_VERSION + "\n");
    EXPECT_EQ(home.engine({"--help"}).status, 0);
}

// `tessaron` is run every few seconds: it must not load Qt (mcp and relay live in tessaron-server).
TEST(EngineCommandLine, TheEngineNeedsNoQtLibrary) {
    const ProcessRun run = runProcess({"/usr/bin/readelf", "-d", enginePath().string()}, {"LANG=C"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("NEEDED"), std::string::npos);
    EXPECT_EQ(run.out.find("libQt"), std::string::npos) << run.out;
}

TEST(EngineCommandLine, OpenPluginAsksTheApp) {
    EngineHome home;
    // No app: exit 2.
    EXPECT_EQ(home.engine({"open-plugin"}).status, 2);
}

} // namespace
