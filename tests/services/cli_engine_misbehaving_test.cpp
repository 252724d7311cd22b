// Engines that misbehave, as real child processes: the app's memory stays bounded, each run ends with the
// right outcome, and after the deadline plus the grace nothing the engine started is left running.
#include "services/cli_engine.h"

#include <chrono>

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/l10n.h"
#include "services/linux/child_watch.h"
#include "support/await_task.h"
#include "support/process_probe.h"
#include "support/script_dir.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::awaitTask;
using testing::pidsIn;
using testing::processRuns;
using testing::ScriptDir;
using testing::selfStatusKb;

const std::string cannotRead = "Tessaron got an answer it could not read.";
const std::string tooLong = "That took too long. Try again.";
const std::string report = R"({"steps":[{"id":"figma","state":"ok"}]})";

// How far this process's peak resident memory may rise over one run (the kept output is 4 MB).
constexpr long memoryBoundKb = 32 * 1024;

std::string outcome(const ReportResult &r) {
    if (const auto *failure = std::get_if<EngineFailure>(&r))
        return failure->message;
    return "report";
}

TEST(MisbehavingEngine, EndsWithTheRightOutcomeBoundedMemoryAndNothingLeftBehind) {
    L10n::setLang(Lang::en);
    ScriptDir dir;
    // Every script appends its own process id and those of the processes it leaves to "$0.pids".
    const std::string me = "echo $$ >> \"$0.pids\"; ";
    struct Case {
        const char *name;
        std::string body;
        double timeout;
        std::string outcome;
        std::chrono::milliseconds answerWithin; // from the start of the run
    };
    const Case cases[] = {
        {"floods 1 GiB, then exits", me + "exec head -c 1073741824 /dev/zero", 60, cannotRead, 50s},
        {"floods without end", me + "exec cat /dev/zero", 1.5, cannotRead, 4s},
        {"garbage, exit 3", me + "echo 'no report here {'; exit 3", 10, cannotRead, 3s},
        {"ignores SIGTERM", me + "trap '' TERM; while :; do sleep 0.1; done", 0.5, tooLong, 2s},
        {"leaves a child holding its output",
         "sleep 300 & echo $! >> \"$0.pids\"; " + me + "echo '" + report + "'", 20, "report", 4s},
        {"leaves a child that ignores SIGTERM holding its output",
         "(trap '' TERM; exec sleep 300) & echo $! >> \"$0.pids\"; " + me + "echo '" + report + "'", 20,
         "report", 4s},
        {"hangs ignoring SIGTERM with a child that does too",
         "(trap '' TERM; exec sleep 300) & echo $! >> \"$0.pids\"; " + me +
             "trap '' TERM; while :; do sleep 0.1; done",
         0.5, tooLong, 2s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "engine" + std::to_string(&c - cases);
        const auto exe = dir.script(name, c.body);
        const long peakBefore = selfStatusKb("VmHWM");
        const auto started = Clock::now();

        const auto result = awaitTask(CLIEngine(exe, c.timeout).status(), 60s);
        const auto answered = Clock::now() - started;
        ASSERT_TRUE(result.has_value()) << "the run never ended";
        EXPECT_EQ(outcome(*result), c.outcome);
        EXPECT_LT(answered, c.answerWithin);
        EXPECT_LT(selfStatusKb("VmHWM") - peakBefore, memoryBoundKb);

        // The outcome came at the deadline at the latest; the grace follows it.
        const auto pids = pidsIn((dir.path() / (name + ".pids")).string());
        ASSERT_FALSE(pids.empty());
        const auto ended = [&] {
            for (pid_t pid : pids)
                if (processRuns(pid))
                    return false;
            return ChildWatch::count() == 0;
        };
        const auto graceAndAMoment = ChildRun::grace + 1s;
        EXPECT_TRUE(QTest::qWaitFor(ended, int(graceAndAMoment.count())))
            << "still running " << graceAndAMoment.count() << " ms after the outcome";
    }
}

TEST(MisbehavingEngine, DiagnosticsKeepABoundedTextOfAFlood) {
    ScriptDir dir;
    const auto exe = dir.script("engine", "echo start; exec head -c 100000000 /dev/zero");
    const long peakBefore = selfStatusKb("VmHWM");
    const auto text = awaitTask(CLIEngine(exe, 60).diagnostics(), 60s);
    ASSERT_TRUE(text);
    EXPECT_LT(selfStatusKb("VmHWM") - peakBefore, memoryBoundKb * 2);
    EXPECT_EQ(text->substr(0, 6), "start\n");
    EXPECT_LE(text->size(), ChildRun::outputLimit + 100);
    EXPECT_NE(text->find("\n(output cut short)\nexit code 0"), std::string::npos);
}

TEST(MisbehavingEngine, RunsInFlightAreEndedWhenTheApplicationGoes) {
    ScriptDir dir;
    const auto exe =
        dir.script("engine", "(trap '' TERM; exec sleep 300) & echo $! >> \"$0.pids\"; "
                             "echo $$ >> \"$0.pids\"; trap '' TERM; while :; do sleep 0.1; done");
    bool answered = false;
    auto run = [](CLIEngine engine, bool &answered) -> QCoro::Task<> {
        co_await engine.status();
        answered = true;
    };
    run(CLIEngine(exe, 90), answered);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pidsIn((dir.path() / "engine.pids").string()).size() == 2; }, 5000));
    ASSERT_EQ(ChildWatch::count(), 1);

    const auto began = Clock::now();
    ChildWatch::endAll(); // what the application object's teardown runs
    EXPECT_LT(Clock::now() - began, ChildRun::grace + 1s);
    EXPECT_EQ(ChildWatch::count(), 0);
    for (pid_t pid : pidsIn((dir.path() / "engine.pids").string()))
        EXPECT_FALSE(processRuns(pid)) << pid;
    QTest::qWait(50);
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace tessaron
