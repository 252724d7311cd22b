#include "services/cli_engine.h"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "support/await_task.h"
#include "support/scoped_env.h"
#include "support/script_dir.h"

namespace tessaron {
namespace {

using testing::awaitTask;
using testing::ScopedEnv;
using testing::ScriptDir;

const std::string fixed = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:";

// The child's PATH as the engine sees it, reported back as a step id.
std::string childPathSeen(const ScriptDir &dir) {
    const auto exe = dir.script("engine", "printf '[{\"id\":\"%s\"}]' \"$PATH\"");
    CLIEngine engine(exe, 10);
    const auto result = awaitTask(engine.status());
    if (!result || !std::holds_alternative<EngineReport>(*result))
        return "<no report>";
    return std::get<EngineReport>(*result).steps.at(0).id;
}

TEST(CLIEngineEnvironment, ChildPathPutsTheFixedDirectoriesFirst) {
    ScriptDir dir;
    {
        ScopedEnv path("PATH", "/home/u/bin:/usr/bin");
        EXPECT_EQ(childPathSeen(dir), fixed + "/home/u/bin:/usr/bin");
    }
    {
        ScopedEnv path("PATH", nullptr);
        EXPECT_EQ(childPathSeen(dir), fixed);
    }
    EXPECT_EQ(CLIEngine::childPath(""), fixed);
}

TEST(CLIEngineEnvironment, OtherVariablesReachTheChild) {
    ScriptDir dir;
    ScopedEnv marker("TESSARON_TEST_MARKER", "marker value");
    const auto exe = dir.script("engine", "printf '[{\"id\":\"%s\"}]' \"$TESSARON_TEST_MARKER\"");
    const auto result = awaitTask(CLIEngine(exe, 10).status());
    ASSERT_TRUE(result && std::holds_alternative<EngineReport>(*result));
    EXPECT_EQ(std::get<EngineReport>(*result).steps.at(0).id, "marker value");
}

TEST(CLIEngineEnvironment, BundledEngineHonoursTessaronCliUnlessEmpty) {
    ScriptDir dir;
    const auto plain = dir.file("tessaron-cli", "#!/bin/sh\necho '[]'\n", false);
    {
        ScopedEnv cli("TESSARON_CLI", plain.c_str());
        const auto engine = CLIEngine::bundled();
        EXPECT_EQ(engine.executable, plain);
        EXPECT_EQ(engine.timeout, 90.0);
        auto engineCopy = engine;
        const auto result = awaitTask(engineCopy.status());
        ASSERT_TRUE(result);
        EXPECT_EQ(std::get<EngineFailure>(*result).message,
                  "Tessaron is missing a part it needs. Reinstall the app.");
        EXPECT_EQ(awaitTask(engineCopy.diagnostics()), "engine missing: tessaron-cli");
    }
    for (const char *value : {"", static_cast<const char *>(nullptr)}) {
        ScopedEnv cli("TESSARON_CLI", value);
        const auto engine = CLIEngine::bundled();
        // The test binary has no ../lib/tessaron beside it, so the resource directory is ".".
        EXPECT_EQ(engine.executable, std::filesystem::path(".") / "bin" / "tessaron");
        EXPECT_EQ(engine.timeout, 90.0);
    }
}

TEST(CLIEngineEnvironment, ResourceDirectoryIsLibTessaronBesideTheBinaryWhenPresent) {
    ScriptDir dir;
    const auto app = dir.file("bin/tessaron-app", "", true);
    EXPECT_EQ(CLIEngine::resourceDirectory(app), ".");
    std::filesystem::create_directories(dir.path() / "lib" / "tessaron");
    EXPECT_EQ(CLIEngine::resourceDirectory(app), dir.path() / "lib" / "tessaron");
}

} // namespace
} // namespace tessaron
