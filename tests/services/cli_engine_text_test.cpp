#include "services/cli_engine.h"

#include <chrono>

#include <gtest/gtest.h>

#include "support/await_task.h"
#include "support/script_dir.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using testing::awaitTask;
using testing::ScriptDir;

std::string diagnostics(const std::filesystem::path &exe, double timeout = 10) {
    CLIEngine engine(exe, timeout);
    return awaitTask(engine.diagnostics()).value_or("<never finished>");
}

TEST(CLIEngineText, BothStreamsInOrderThenTheExitStatus) {
    ScriptDir dir;
    struct Case {
        const char *body;
        std::string text;
    };
    const Case cases[] = {
        {"echo ok; echo warn >&2; exit 0", "ok\nwarn\n\nexit code 0"},
        {"echo one; echo two >&2; echo three; exit 3", "one\ntwo\nthree\n\nexit code 3"},
        {"exit 0", "\nexit code 0"},
        {"printf 'caf\\303\\251 \\377!'", "café \xEF\xBF\xBD!\nexit code 0"}, // invalid UTF-8 becomes U+FFFD
        {"kill -9 $$", "\nexit code 137"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(diagnostics(dir.script("engine", c.body)), c.text) << c.body;
}

TEST(CLIEngineText, EngineThatNeverExitsGivesWhatItPrintedAtTheDeadline) {
    ScriptDir dir;
    const auto exe = dir.script("engine", "echo started; echo half >&2; while :; do sleep 0.05; done");
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(diagnostics(exe, 0.5), "started\nhalf\n\n(timed out)");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

TEST(CLIEngineText, LargeOutputDoesNotBlock) {
    ScriptDir dir;
    const auto text = diagnostics(dir.script("engine", "head -c 3000000 /dev/zero | tr '\\0' y"), 30);
    EXPECT_EQ(text, std::string(3000000, 'y') + "\nexit code 0");
}

} // namespace
} // namespace tessaron
