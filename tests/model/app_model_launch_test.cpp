// The launch check: it decides on the state that a quiet update due at launch leaves, not on the report
// that asked for the update.
#include "model/app_model_rig.h"
#include "services/settings.h"

using namespace tessaron;
using namespace tessaron::testing;

TEST(AppModelLaunch, TheLaunchChecksRefreshWaitsForTheQuietUpdateWhicheverRefreshTookIt) {
    struct Case {
        const char *name;
        // Which of the two launch refreshes the engine answers first: 0 is start()'s, 1 the check's.
        int answeredFirst;
    };
    for (const Case c : {Case{"start's refresh answered first", 0}, Case{"the check's refresh first", 1}}) {
        ModelRig rig;
        rig.withTelemetry = false;
        rig.gate->setGranted(true);
        rig.prefs.setBool(QLatin1String(Settings::pluginSeenKey), true);
        auto model = rig.make();
        model->start();
        bool settled = false;
        [](AppModel &m, bool &done) -> QCoro::Task<> {
            co_await m.refreshSettled();
            done = true;
        }(*model, settled);
        ASSERT_EQ(rig.engine->statusCalls.size(), 2u) << c.name;

        rig.engine->statusCalls[c.answeredFirst]->release(quietUpdateReport());
        rig.engine->statusCalls[1 - c.answeredFirst]->release(quietUpdateReport());
        ASSERT_TRUE(eventually([&] { return rig.engine->setupCalls.size() == 1; })) << c.name;
        settle();
        EXPECT_FALSE(settled) << c.name << ": the check must not decide on the report that asked for the update";
        EXPECT_NE(Flow::stage(model->snapshot()), SetupStage::done) << c.name;

        rig.engine->answerSetup(test::readyReport());
        ASSERT_TRUE(eventually([&] { return rig.engine->waitingStatusRuns() == 1; })) << c.name;
        rig.engine->answerStatus(test::readyReport());
        ASSERT_TRUE(eventually([&] { return settled; })) << c.name;
        // What the launch check reads: setup is complete, so no window opens.
        EXPECT_EQ(Flow::stage(model->snapshot()), SetupStage::done) << c.name;
        EXPECT_FALSE(model->busy()) << c.name;
    }
}

TEST(AppModelLaunch, WithoutAQuietUpdateTheCheckEndsWithItsOwnRefresh) {
    ModelRig rig;
    rig.withTelemetry = false;
    auto model = rig.make();
    bool settled = false;
    [](AppModel &m, bool &done) -> QCoro::Task<> {
        co_await m.refreshSettled();
        done = true;
    }(*model, settled);
    rig.engine->answerStatus(addToFigmaReport());
    ASSERT_TRUE(eventually([&] { return settled; }));
    EXPECT_TRUE(rig.engine->setupCalls.empty());
}
