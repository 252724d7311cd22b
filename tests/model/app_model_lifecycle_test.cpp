// start(), the real timers, and a model that goes away while its work is still under way.
#include "model/app_model_rig.h"

using namespace tessaron;
using namespace tessaron::testing;

TEST(AppModelStart, StartsARefreshThePingAndTheUpdateCheckAndTicksWhileTheEngineIsSlow) {
    ModelRig rig;
    rig.withPing = true;
    rig.withUpdates = true;
    *rig.releaseBody = QByteArray(R"({"tag_name":"9.0.0"})");
    auto model = rig.make();
    model->start();
    EXPECT_EQ(rig.engine->waitingStatusRuns(), 1);
    ASSERT_TRUE(eventually([&] { return *rig.pings == 1 && model->availableUpdate().has_value(); }));
    EXPECT_EQ(*rig.fetches, 1);
    EXPECT_EQ(model->availableUpdate(), QStringLiteral("9.0.0"));

    // The status run never answers, yet the one-second tick goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return AppModelTestAccess::ticks(*model) >= 2; }, 3500));
    EXPECT_EQ(rig.engine->statusCalls.size(), 1u);
}

TEST(AppModelStart, WithoutSendersOnlyTheRefreshAndTheTickStart) {
    ModelRig rig;
    auto model = rig.make();
    model->start();
    EXPECT_EQ(rig.engine->statusCalls.size(), 1u);
    EXPECT_EQ(*rig.pings, 0);
    EXPECT_EQ(*rig.fetches, 0);
}

TEST(AppModelLifetime, NothingRunsForAModelThatIsGone) {
    ModelRig rig;
    auto model = rig.make();
    model->start();
    model->runSetup(false);
    ASSERT_EQ(rig.engine->waitingStatusRuns(), 1);
    ASSERT_EQ(rig.engine->setupCalls.size(), 1u);
    model.reset();

    // Answers that arrive after the model is gone are dropped, and its timers never fire again.
    rig.engine->answerStatus(readyReport());
    rig.engine->answerSetup(readyReport());
    QTest::qWait(1300);
    EXPECT_EQ(rig.engine->statusCalls.size(), 1u);
    EXPECT_EQ(rig.engine->setupCalls.size(), 1u);
    EXPECT_TRUE(rig.login->requests.empty());
}
