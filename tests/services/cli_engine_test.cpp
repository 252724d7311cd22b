#include "services/cli_engine.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/l10n.h"
#include "support/await_task.h"
#include "support/script_dir.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using testing::awaitTask;
using testing::ScriptDir;

const std::string cannotRead = "Tessaron got an answer it could not read.";
const std::string tooLong = "That took too long. Try again.";
const std::string missing = "Tessaron is missing a part it needs. Reinstall the app.";
const std::string notStarted = "Tessaron could not start its checker.";

const std::string figmaReport = R"({"steps":[{"id":"figma","state":"ok"}]})";

ReportResult runStatus(const std::filesystem::path &exe, double timeout = 10) {
    CLIEngine engine(exe, timeout);
    auto result = awaitTask(engine.status());
    EXPECT_TRUE(result.has_value()) << "status() never finished";
    return result.value_or(EngineFailure{"<never finished>"});
}

std::string failureOf(const ReportResult &r) {
    return std::holds_alternative<EngineFailure>(r) ? std::get<EngineFailure>(r).message : "<report>";
}

std::vector<std::string> stepIds(const ReportResult &r) {
    std::vector<std::string> ids;
    if (const auto *report = std::get_if<EngineReport>(&r))
        for (const auto &s : report->steps)
            ids.push_back(s.id);
    return ids;
}

class CLIEngineTest : public ::testing::Test {
  protected:
    void SetUp() override { L10n::setLang(Lang::en); }
    void TearDown() override { L10n::setLang(Lang::en); }
    ScriptDir dir;
};

TEST_F(CLIEngineTest, ExitStatusIsIgnoredAndOnlyStandardOutputCounts) {
    struct Case {
        const char *name;
        std::string body;
        std::string failure; // empty: a report with the step "figma"
    };
    const Case cases[] = {
        {"report, exit 1", "echo '" + figmaReport + "'; exit 1", ""},
        {"report after progress lines", "echo checking...; echo '" + figmaReport + "'", ""},
        {"nothing, exit 0", "exit 0", cannotRead},
        {"report on stderr only", "echo '" + figmaReport + "' >&2; exit 0", cannotRead},
        {"plain text", "echo all good", cannotRead},
        {"stdin is the null device",
         "cat; [ \"$(readlink /proc/self/fd/0)\" = /dev/null ] && echo '" + figmaReport + "'", ""},
        {"a megabyte on stderr first", "head -c 1500000 /dev/zero >&2; echo '" + figmaReport + "'", ""},
    };
    for (const auto &c : cases) {
        const auto result = runStatus(dir.script("engine", c.body));
        if (c.failure.empty())
            EXPECT_EQ(stepIds(result), std::vector<std::string>{"figma"})
                << c.name << ": " << failureOf(result);
        else
            EXPECT_EQ(failureOf(result), c.failure) << c.name;
    }
}

TEST_F(CLIEngineTest, OutputLargerThanThePipeIsReadWhileTheChildRuns) {
    // 2 MB of bracket-free text, then the report: the engine would block forever if we read only at exit.
    const auto exe =
        dir.script("engine", "head -c 2000000 /dev/zero | tr '\\0' x; echo; echo '" + figmaReport + "'");
    EXPECT_EQ(stepIds(runStatus(exe, 30)), std::vector<std::string>{"figma"});
}

TEST_F(CLIEngineTest, ArgumentVectorsAreExact) {
    const auto exe = dir.script("engine", "for a in \"$@\"; do echo \"$a\"; done > \"$0.args\"; echo '[]'");
    CLIEngine engine(exe, 10);
    const auto args = [&] { return dir.read("engine.args"); };

    ASSERT_TRUE(awaitTask(engine.status()));
    EXPECT_EQ(args(), "status\n--json\n");
    ASSERT_TRUE(awaitTask(engine.setup(false)));
    EXPECT_EQ(args(), "setup\n--json\n");
    ASSERT_TRUE(awaitTask(engine.setup(true)));
    EXPECT_EQ(args(), "setup\n--json\n--restart-figma\n");
    ASSERT_TRUE(awaitTask(engine.diagnostics()));
    EXPECT_EQ(args(), "doctor\n");
}

TEST_F(CLIEngineTest, TimeOutTerminatesTheChildAtTheDeadlineAndReapsIt) {
    const auto exe =
        dir.script("engine", "echo $$ > \"$0.pid\"; trap 'echo term > \"$0.term\"; exit 0' TERM\n"
                             "echo '" +
                                 figmaReport + "'; while :; do sleep 0.05; done");
    const auto started = std::chrono::steady_clock::now();
    const auto result = runStatus(exe, 0.5);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(failureOf(result), tooLong);
    EXPECT_GE(took, 450ms);
    EXPECT_LT(took, 5s) << "the failure must come at the deadline, not when the child goes";

    // The child got SIGTERM, and once it has gone it does not stay behind as a zombie.
    const std::string pid = dir.read("engine.pid");
    ASSERT_FALSE(pid.empty());
    const auto proc = std::filesystem::path("/proc") / std::to_string(std::stoi(pid));
    // The child is reaped from the event loop, as in the application.
    (void)QTest::qWaitFor([&] { return !std::filesystem::exists(proc); }, 5000);
    EXPECT_EQ(dir.read("engine.term"), "term\n");
    EXPECT_FALSE(std::filesystem::exists(proc)) << "child still present (zombie?)";
}

TEST_F(CLIEngineTest, ChildIsReapedBeforeTheRunReturns) {
    const auto exe = dir.script("engine", "echo $$ > \"$0.pid\"; echo '[]'");
    ASSERT_TRUE(std::holds_alternative<EngineReport>(runStatus(exe)));
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(std::stoi(dir.read("engine.pid")))));
}

TEST_F(CLIEngineTest, DescendantHoldingThePipeCannotHoldTheRun) {
    // The engine leaves a background process with its standard output, then exits at once.
    const auto exe = dir.script("engine", "sleep 8 & echo '" + figmaReport + "'; exit 0");
    for (const double timeout : {1.0, 20.0}) {
        const auto started = std::chrono::steady_clock::now();
        const auto result = runStatus(exe, timeout);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(stepIds(result), std::vector<std::string>{"figma"}) << failureOf(result);
        EXPECT_LT(took, 6s) << "timeout " << timeout;
    }
    const auto text = CLIEngine::runText(exe, {"doctor"}, 20);
    EXPECT_EQ(text, figmaReport + "\n\nexit code 0");
}

TEST_F(CLIEngineTest, OverlappingRunsEachHaveTheirOwnChild) {
    // Each engine waits until the other one is running too, so the two runs must overlap to finish.
    const auto body = [&](const char *me, const char *other) {
        return std::string("touch \"$0.") + me + "\"; i=0; while [ ! -e \"" + (dir.path() / other).string() +
               ".up\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; echo '[{\"id\":\"" + me + "\"}]'";
    };
    const auto a = dir.script("a", body("up", "b"));
    const auto b = dir.script("b", body("up", "a"));
    CLIEngine engineA(a, 20), engineB(b, 20);

    auto both = [&]() -> QCoro::Task<std::pair<ReportResult, ReportResult>> {
        auto first = engineA.status();
        auto second = engineB.status();
        co_return std::pair{co_await std::move(first), co_await std::move(second)};
    };
    const auto started = std::chrono::steady_clock::now();
    const auto results = awaitTask(both());
    ASSERT_TRUE(results);
    EXPECT_EQ(stepIds(results->first), std::vector<std::string>{"up"}) << failureOf(results->first);
    EXPECT_EQ(stepIds(results->second), std::vector<std::string>{"up"}) << failureOf(results->second);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 9s) << "the runs did not overlap";
}

TEST_F(CLIEngineTest, MainThreadKeepsRunningWhileTheEngineWorks) {
    const auto exe = dir.script("engine", "sleep 1; echo '[]'");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    CLIEngine engine(exe, 10);
    ASSERT_TRUE(awaitTask(engine.status()));
    EXPECT_GE(ticks, 5);
}

TEST_F(CLIEngineTest, MissingOrUnstartableEngineFailsWithoutAProcess) {
    const auto text = dir.file("engine.txt", "not a program\n");
    const auto garbage = dir.file("garbage",
                                  std::string("\x7f"
                                              "ELF\x01\x02",
                                              6),
                                  true);
    struct Case {
        std::filesystem::path exe;
        std::string failure;
        std::string text;
    };
    const Case cases[] = {
        {dir.path() / "absent", missing, "engine missing: absent"},
        {text, missing, "engine missing: engine.txt"},
        {dir.path(), missing, "engine missing: " + dir.path().filename().string()},
        {garbage, notStarted, "engine did not start"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(failureOf(runStatus(c.exe)), c.failure) << c.exe;
        EXPECT_EQ(awaitTask(CLIEngine(c.exe, 5).diagnostics()), c.text) << c.exe;
    }
}

TEST_F(CLIEngineTest, FailureMessagesFollowTheInterfaceLanguage) {
    L10n::setLang(Lang::zh);
    EXPECT_EQ(failureOf(runStatus(dir.path() / "absent")), "Tessaron 缺少需要的组件。请重新安装应用。");
    EXPECT_EQ(failureOf(runStatus(dir.script("engine", "exit 0"))), "Tessaron 收到了无法读取的结果。");
    EXPECT_EQ(failureOf(runStatus(dir.script("slow", "sleep 5"), 0.2)), "耗时太长。请再试一次。");
    EXPECT_EQ(failureOf(runStatus(dir.file("garbage",
                                           "\x7f"
                                           "ELF",
                                           true))),
              "Tessaron 无法启动检查程序。");
}

} // namespace
} // namespace tessaron
