#include "app/command_line.h"
#include "app/debug_info.h"
#include "support/scoped_env.h"
#include "support/script_dir.h"

#include "version.h"
#include <gtest/gtest.h>

namespace tessaron {
namespace {

using CommandLine::Action;

TEST(CommandLine, FlagsChooseTheActionAndUnknownOnesAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        bool verbose;
        std::string error;
    };
    const Case cases[] = {
        {{}, Action::run, false, ""},
        {{"--verbose"}, Action::run, true, ""},
        {{"--help"}, Action::help, false, ""},
        {{"-h"}, Action::help, false, ""},
        {{"--version"}, Action::version, false, ""},
        {{"--debug-info", "--verbose"}, Action::debugInfo, true, ""},
        {{"--version", "--help"}, Action::version, false, ""},
        // Qt's own options and their values are left for QApplication (a session manager restarts the
        // app with -session).
        {{"-session", "1234abcd", "-platform", "xcb", "-style=fusion", "--reverse"}, Action::run, false, ""},
        {{"--frobnicate"},
         Action::usageError,
         false,
         "tessaron: unknown flag --frobnicate (see tessaron --help)"},
        {{"--help", "--frobnicate"},
         Action::usageError,
         false,
         "tessaron: unknown flag --frobnicate (see tessaron --help)"},
        {{"-reverse=yes"},
         Action::usageError,
         false,
         "tessaron: unknown flag -reverse=yes (see tessaron --help)"},
        {{"-platform"},
         Action::usageError,
         false,
         "tessaron: missing value after -platform (see tessaron --help)"},
        {{"file.fig"},
         Action::usageError,
         false,
         "tessaron: unexpected argument file.fig (see tessaron --help)"},
    };
    for (const Case &c : cases) {
        const auto options = CommandLine::parse(c.args);
        const std::string name = ::testing::PrintToString(c.args);
        EXPECT_EQ(options.action, c.action) << name;
        EXPECT_EQ(options.verbose, c.verbose) << name;
        EXPECT_EQ(options.error, c.error) << name;
        EXPECT_EQ(options.error.find('\n'), std::string::npos) << name;
    }
    EXPECT_EQ(CommandLine::versionText(), std::string("tessaron ") + TESSARON_VERSION + "\n");
}

// The report finds the engine in the resource folder beside the binary it is given, or TESSARON_CLI.
TEST(DebugInfo, NamesTheEngineFoundAndItsVersion) {
    testing::ScriptDir dir;
    const auto app = dir.script("usr/bin/tessaron", "exit 0");
    dir.script("usr/lib/tessaron/bin/tessaron",
               "[ \"$1\" = --version ] && echo 'tessaron 9.8.7' && exit 0; exit 3");
    const auto res = (dir.path() / "usr/lib/tessaron").string();
    testing::ScopedEnv noCli("TESSARON_CLI", nullptr);
    testing::ScopedEnv socket("TESSARON_SOCKET", "/run/test/app.sock");
    testing::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    testing::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);

    std::string text = DebugInfo::text(app);
    EXPECT_NE(text.find("resource dir: " + res + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("engine: " + res + "/bin/tessaron (in the resource dir)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("engine version: tessaron 9.8.7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("plugin files: " + res + "/plugin (missing)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("socket: /run/test/app.sock\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  TESSARON_SOCKET=/run/test/app.sock\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  TESSARON_CLI (not set)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("session bus: not found\n"), std::string::npos) << text;

    const auto broken = dir.script("other/engine", "exit 4");
    testing::ScopedEnv cli("TESSARON_CLI", broken.c_str());
    text = DebugInfo::text(app);
    EXPECT_NE(text.find("engine: " + broken.string() + " (from TESSARON_CLI)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("engine version: (failed: exit status 4)\n"), std::string::npos) << text;

    testing::ScopedEnv missing("TESSARON_CLI", (dir.path() / "nowhere").c_str());
    EXPECT_NE(DebugInfo::text(app).find("engine version: (not found)\n"), std::string::npos);
}

} // namespace
} // namespace tessaron
