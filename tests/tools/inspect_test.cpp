// Runs the inspect tool as a process on the sample engine outputs and checks what it prints.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string shellQuoted(const std::string &s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder ctest names in the environment.
std::string folder(const char *variable) {
    const char *value = std::getenv(variable);
    if (!value) {
        ADD_FAILURE() << variable << " is not set; run the test through ctest";
        return "/nonexistent";
    }
    return value;
}

fs::path sample(const std::string &name) {
    return fs::path(folder("TESSARON_SOURCE_DIR")) / "tools/inspect/samples" / name;
}

// Runs inspect with `args`, feeding `input` on standard input.
ProcessResult inspect(const std::vector<std::string> &args, const std::string &input = {}) {
    const fs::path dir = fs::temp_directory_path() / ("inspect_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "in", std::ios::binary) << input;
    std::string command = shellQuoted(folder("TESSARON_BINARY_DIR") + "/tools/inspect/inspect");
    for (const std::string &arg : args)
        command += " " + shellQuoted(arg);
    command +=
        " <" + shellQuoted(dir / "in") + " >" + shellQuoted(dir / "out") + " 2>" + shellQuoted(dir / "err");
    const int status = std::system(command.c_str());
    ProcessResult run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(dir / "out");
    run.err = readFile(dir / "err");
    fs::remove_all(dir);
    return run;
}

// The printed object, or a discarded value when the output is not one JSON object.
json output(const std::vector<std::string> &args, const std::string &input = {}) {
    const ProcessResult run = inspect(args, input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return json::parse(run.out, nullptr, false);
}

TEST(Inspect, PrintsEveryMemberInOrder) {
    const json out = output({"--lang", "en", sample("fresh.txt")});
    ASSERT_TRUE(out.is_object());
    // nlohmann::json sorts the keys it reads, so the order is checked on the text.
    std::vector<std::string> keys;
    const std::string text = inspect({"--lang", "en", sample("fresh.txt")}).out;
    for (const char *key :
         {"report", "stage", "checklist", "health", "menuStatus", "connection", "firstConnectionProblem",
          "outdatedNotice", "trySentence", "needsQuietUpdate", "needsFigmaRestart", "needsFigmaFirstOpen"}) {
        EXPECT_TRUE(out.contains(key)) << key;
        keys.push_back(key);
    }
    EXPECT_EQ(out.size(), keys.size());
    std::size_t last = 0;
    for (const std::string &key : keys) {
        const std::size_t at = text.find("\n  \"" + key + "\":");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }

    EXPECT_EQ(out["stage"], "add_to_figma");
    EXPECT_EQ(out["report"]["steps"].size(), 8u);
    EXPECT_EQ(out["report"]["steps"][2], (json{{"id", "agent-codex"},
                                               {"state", "skip"},
                                               {"rawState", "absent"},
                                               {"message", "Codex is not installed"},
                                               {"fix", nullptr}}));
    EXPECT_EQ(out["report"]["currentFile"], nullptr);
    EXPECT_EQ(out["report"]["figmaRunning"], false);
    EXPECT_EQ(out["checklist"][2], (json{{"kind", "addon"}, {"tick", "current"}}));
    EXPECT_EQ(out["health"][1]["fix"], "setUp");
    EXPECT_EQ(out["health"][0]["fixLabel"], nullptr);
    EXPECT_EQ(out["menuStatus"]["case"], "needsAttention");
    EXPECT_EQ(out["connection"][0]["tick"], "needsFix");
    EXPECT_EQ(out["firstConnectionProblem"], "config");
    EXPECT_EQ(out["outdatedNotice"], nullptr);
    EXPECT_EQ(out["needsQuietUpdate"], false);
}

TEST(Inspect, FlagsSetTheSnapshotFacts) {
    const json out =
        output({"--lang", "en", "--access-granted", "--plugin-seen", "--figma-running", sample("done.txt")});
    EXPECT_EQ(out["stage"], "done");
    EXPECT_EQ(out["menuStatus"]["case"], "ready");
    EXPECT_EQ(out["firstConnectionProblem"], nullptr);
    EXPECT_EQ(out["report"]["loaded"], (json{{"agent-claude", 1}, {"agent-codex", 0}}));
    EXPECT_EQ(
        out["report"]["openFiles"][0],
        (json{{"name", "Landing page"}, {"aiSessions", 1}, {"outdated", false}, {"completedCalls", 4}}));
    EXPECT_EQ(out["connection"][1]["detail"],
              "Claude Code loaded Tessaron. To use Codex too, open or restart it.");
    EXPECT_EQ(out["trySentence"],
              "Use Tessaron to look at my open Figma file \u201CLanding page\u201D and suggest "
              "three ways to improve the layout. Don't change anything yet.");
    for (const json &item : out["checklist"])
        EXPECT_EQ(item["tick"], "done") << item;

    // Without the local facts the same report stops at the permission step.
    EXPECT_EQ(output({sample("done.txt")})["stage"], "allow_opening");
    EXPECT_EQ(output({"--access-skipped", "--open-skipped", sample("done.txt")})["checklist"][3]["tick"],
              "skipped");
}

TEST(Inspect, LanguageChoosesTheTexts) {
    const json en = output({"--lang", "en", "--figma-running", sample("broken-relay.txt")});
    const json zh = output({"--lang", "zh", "--figma-running", sample("broken-relay.txt")});
    EXPECT_EQ(en["health"][2]["detail"], "The background helper stopped. Run setup again.");
    EXPECT_EQ(en["health"][2]["fixLabel"], "Fix");
    EXPECT_EQ(zh["health"][2]["detail"], "后台有部分功能停止了工作");
    EXPECT_EQ(zh["menuStatus"]["label"], "需要处理");
}

TEST(Inspect, OutdatedFileAndFirstOpen) {
    const json outdated = output({"--lang", "en", sample("outdated-file.txt")});
    EXPECT_EQ(outdated["outdatedNotice"],
              "Tessaron in \u201COld mockups\u201D is from an older version. Close it and open it again.");
    EXPECT_EQ(outdated["health"][3]["kind"], "open");
    EXPECT_EQ(outdated["connection"][2]["tick"], "needsFix");

    const json launch = output({"--lang", "en", sample("needs-figma-launch.txt")});
    EXPECT_EQ(launch["needsFigmaFirstOpen"], true);
    EXPECT_EQ(launch["report"]["steps"][2]["rawState"], "needs-figma-launch");
    EXPECT_EQ(launch["health"][2]["fix"], "launchFigma");
}

TEST(Inspect, BadInputIsNeverAnError) {
    const std::string garbage("\xFF\xFE{[\0]}\x80 not json {", 20);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        const char *stage;
    };
    const Case cases[] = {
        {{sample("unreadable.txt")}, "", "checking"},
        {{"--engine-error", "engine did not start", sample("unreadable.txt")}, "", "engine_problem"},
        {{}, garbage, "checking"},
        {{"-"}, "", "checking"},
        {{"--engine-error", "x", "-"}, std::string(100000, '['), "engine_problem"},
    };
    for (const Case &c : cases) {
        const json out = output(c.args, c.input);
        ASSERT_TRUE(out.is_object());
        EXPECT_EQ(out["report"], nullptr);
        EXPECT_EQ(out["stage"], c.stage);
        EXPECT_EQ(out["health"], json::array());
        EXPECT_EQ(out["connection"], json::array());
        EXPECT_EQ(out["menuStatus"]["case"], "needsAttention");
    }
}

TEST(Inspect, ReadsStandardInput) {
    const json out = output({"--lang", "en"}, readFile(sample("done.txt")));
    EXPECT_EQ(out["report"]["currentFile"], "Landing page");
}

TEST(Inspect, UnknownFlagsPrintUsageAndExitTwo) {
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"--verbose"}, {"--lang", "fr"}, {"--lang"}, {"--engine-error"}, {"a.txt", "b.txt"}}) {
        const ProcessResult run = inspect(args);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_TRUE(run.out.empty()) << args[0];
        EXPECT_TRUE(run.err.starts_with("usage: inspect")) << args[0];
    }
}

TEST(Inspect, MissingFileIsReported) {
    const ProcessResult run = inspect({"/nonexistent/engine-output.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.empty());
}

} // namespace
