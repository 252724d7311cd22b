// A real engine that hangs until its deadline, while the one-second ticks go on: the ticks start no
// second status run while one is under way, and the runs go on once each has ended.
#include "model/app_model_rig.h"
#include "services/cli_engine.h"
#include "support/process_probe.h"
#include "support/script_dir.h"

using namespace tessaron;
using namespace tessaron::testing;

TEST(AppModelHungEngine, AtMostOneStatusRunAtATime) {
    ScriptDir dir;
    const auto exe = dir.script("engine", "echo $$ >> \"$0.pids\"; exec sleep 300");
    ModelRig rig;
    rig.realEngine = std::make_unique<CLIEngine>(exe, 0.8);
    auto model = rig.make();

    // Ticks ten times faster than the real timer: without the guard every third would start a run.
    int mostAtOnce = 0;
    for (int i = 0; i < 60; ++i) {
        tick(*model);
        QTest::qWait(100);
        int running = 0;
        for (pid_t pid : pidsIn((dir.path() / "engine.pids").string()))
            running += processRuns(pid) ? 1 : 0;
        mostAtOnce = std::max(mostAtOnce, running);
    }
    EXPECT_EQ(mostAtOnce, 1);
    // Six seconds of 0.8-second runs, each followed by the next multiple of three ticks.
    EXPECT_GE(pidsIn((dir.path() / "engine.pids").string()).size(), 3u);
    EXPECT_EQ(model->engineMessage(), QStringLiteral("That took too long. Try again."));
}
