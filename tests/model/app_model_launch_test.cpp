// The launch check: it decides on the state that a quiet update due at launch leaves, not on the report
// that asked for the update, and it costs no engine run beyond the launch refresh.
#include "model/app_model_rig.h"
#include "services/settings.h"

using namespace tessaron;
using namespace tessaron::testing;

namespace {

// Awaits launchSettled() in the background; `done` turns true when it ends.
void awaitLaunch(AppModel &model, bool &done) {
    [](AppModel &m, bool &flag) -> QCoro::Task<> {
        co_await m.launchSettled();
        flag = true;
    }(model, done);
}

} // namespace

TEST(AppModelLaunch, TheCheckWaitsForTheQuietUpdateWhicheverRefreshTookIt) {
    struct Case {
        const char *name;
        // Another refresh (a user's action at launch) is under way and the engine answers it first.
        bool anotherRefreshFirst;
    };
    for (const Case c :
         {Case{"the launch refresh takes it", false}, Case{"another refresh takes it", true}}) {
        ModelRig rig;
        rig.withTelemetry = false;
        rig.gate->setGranted(true);
        rig.prefs.setBool(QLatin1String(Settings::pluginSeenKey), true);
        auto model = rig.make();
        model->start();
        bool settled = false;
        awaitLaunch(*model, settled);
        ASSERT_EQ(rig.engine->statusCalls.size(), 1u) << c.name << ": the check must start no run of its own";
        if (c.anotherRefreshFirst) {
            model->refresh();
            rig.engine->statusCalls[1]->release(quietUpdateReport());
        }
        rig.engine->statusCalls[0]->release(quietUpdateReport());
        ASSERT_TRUE(eventually([&] { return rig.engine->setupCalls.size() == 1; })) << c.name;
        settle();
        EXPECT_FALSE(settled) << c.name
                              << ": the check must not decide on the report that asked for the update";
        EXPECT_NE(Flow::stage(model->snapshot()), SetupStage::done) << c.name;

        rig.engine->answerSetup(test::readyReport());
        ASSERT_TRUE(eventually([&] { return rig.engine->waitingStatusRuns() == 1; })) << c.name;
        rig.engine->answerStatus(test::readyReport());
        ASSERT_TRUE(eventually([&] { return settled; })) << c.name;
        // What the launch check reads: setup is complete, so no window opens.
        EXPECT_EQ(Flow::stage(model->snapshot()), SetupStage::done) << c.name;
        EXPECT_FALSE(model->busy()) << c.name;
        EXPECT_EQ(rig.engine->statusCalls.size(), c.anotherRefreshFirst ? 3u : 2u) << c.name;
    }
}

TEST(AppModelLaunch, WithoutAQuietUpdateTheCheckEndsWithTheLaunchRefresh) {
    ModelRig rig;
    rig.withTelemetry = false;
    auto model = rig.make();
    model->start();
    bool settled = false;
    awaitLaunch(*model, settled);
    rig.engine->answerStatus(addToFigmaReport());
    ASSERT_TRUE(eventually([&] { return settled; }));
    EXPECT_TRUE(rig.engine->setupCalls.empty());
    EXPECT_EQ(rig.engine->statusCalls.size(), 1u);

    // Asked again once the launch refresh is over, it ends at once.
    bool again = false;
    awaitLaunch(*model, again);
    EXPECT_TRUE(again);
    EXPECT_EQ(rig.engine->statusCalls.size(), 1u);
}

TEST(AppModelLaunch, AModelNotStartedRunsTheLaunchRefreshForTheCheck) {
    ModelRig rig;
    rig.withTelemetry = false;
    auto model = rig.make();
    bool settled = false;
    awaitLaunch(*model, settled);
    ASSERT_EQ(rig.engine->statusCalls.size(), 1u);
    rig.engine->answerStatus(addToFigmaReport());
    ASSERT_TRUE(eventually([&] { return settled; }));
    EXPECT_EQ(model->snapshot().report, addToFigmaReport());
}
