// The AI-search patience and the setup-stage reporting.
#include "model/app_model_rig.h"

using namespace tessaron;
using namespace tessaron::testing;

namespace {

void answerWith(ModelRig &rig, AppModel &model, const EngineReport &r) {
    rig.engine->statusAnswer = r;
    model.refresh();
    ASSERT_EQ(model.snapshot().report, r);
}

void at(ModelRig &rig, AppModel &model, double secondsAfterStart) {
    *rig.clock = 1'700'000'000.0 + secondsAfterStart;
    tick(model);
}

} // namespace

TEST(AppModelAISearch, GivesUpAfterTwentySecondsOfOneUninterruptedWait) {
    ModelRig rig;
    rig.engine->statusAnswer = connectAIReport();
    auto model = rig.make();
    at(rig, *model, 0); // no report yet: not waiting
    EXPECT_FALSE(model->snapshot().aiSearchSince);

    answerWith(rig, *model, connectAIReport());
    ASSERT_EQ(model->snapshot().aiSearchSince, 1'700'000'000.0);
    at(rig, *model, 10);
    answerWith(rig, *model, addToFigmaReport()); // an agent showed up for a moment
    EXPECT_FALSE(model->snapshot().aiSearchSince);

    answerWith(rig, *model, connectAIReport()); // the wait starts again from here
    EXPECT_EQ(model->snapshot().aiSearchSince, 1'700'000'010.0);
    at(rig, *model, 29.9);
    EXPECT_FALSE(model->snapshot().aiSkipped);
    EXPECT_EQ(model->stage(), SetupStage::connectAI);
    at(rig, *model, 30.0);
    EXPECT_TRUE(model->snapshot().aiSkipped);
    EXPECT_EQ(model->stage(), SetupStage::allowOpening);
    at(rig, *model, 31.0);
    EXPECT_FALSE(model->snapshot().aiSearchSince);
    EXPECT_TRUE(model->snapshot().aiSkipped); // for the rest of the process
}

TEST(AppModelAISearch, APreviewModelTimesTheSearchWithoutReporting) {
    Snapshot waiting;
    waiting.report = connectAIReport();
    auto model = AppModel::preview(waiting);
    EXPECT_EQ(model->snapshot().report, connectAIReport());
    model->noteAISearch(100.0);
    EXPECT_EQ(model->snapshot().aiSearchSince, 100.0);
    model->noteAISearch(119.9);
    EXPECT_FALSE(model->snapshot().aiSkipped);
    model->noteAISearch(120.0);
    EXPECT_TRUE(model->snapshot().aiSkipped);
}

TEST(AppModelStageReporting, ReportsEachStageOnceInTheOrderReached) {
    ModelRig rig;
    auto model = rig.make();
    at(rig, *model, 0);
    answerWith(rig, *model, installFigmaReport());
    answerWith(rig, *model, installFigmaReport());
    at(rig, *model, 1);
    answerWith(rig, *model, connectAIReport());
    answerWith(rig, *model, addToFigmaReport());
    answerWith(rig, *model, connectAIReport()); // back to an earlier stage: nothing new
    answerWith(rig, *model, readyReport());     // allowOpening
    rig.gate->setGranted(true);
    // The plugin shows up: the refresh reports openInFigma before it sees the plugin, the next tick done.
    answerWith(rig, *model, withOpenFiles(readyReport(), {}, "Poster"));
    EXPECT_EQ(model->stage(), SetupStage::done);
    at(rig, *model, 2);

    EXPECT_EQ(rig.reportedStages(), (std::vector<std::string>{"install_figma", "connect_ai", "add_to_figma",
                                                              "allow_opening", "open_in_figma", "done"}));
}

TEST(AppModelStageReporting, TheEventCarriesTheFactsOfTheMoment) {
    ModelRig rig;
    *rig.clock = 1'700'000'000.25;
    auto model = rig.make();
    answerWith(rig, *model, connectAIReport());
    ASSERT_EQ(rig.telemetry->tracked.size(), 1u);
    const auto properties = nlohmann::json::parse(*rig.telemetry->tracked[0].body).at(0).at("properties");
    EXPECT_EQ(properties.at("stage"), "connect_ai");
    EXPECT_EQ(properties.at("ai_found"), false);
    EXPECT_EQ(properties.at("ai_skipped"), false);
    EXPECT_EQ(properties.at("app_version"), "1.2.3");
    EXPECT_EQ(properties.at("time"), 1'700'000'000'250);
    EXPECT_EQ(properties.at("os"), "macOS 12");
    const auto id = rig.prefs.stringValue(QStringLiteral("launchPingID"));
    ASSERT_TRUE(id); // made on first use
    EXPECT_EQ(properties.at("distinct_id"), id->toStdString());
    const std::string insertID = properties.at("$insert_id");
    EXPECT_EQ(insertID.size(), 36u);
    EXPECT_EQ(QString::fromStdString(insertID), QString::fromStdString(insertID).toLower());
}

TEST(AppModelStageReporting, ContinuingWithoutAnAgentReportsTheNextStageAtOnce) {
    ModelRig rig;
    auto model = rig.make();
    answerWith(rig, *model, connectAIReport());
    model->continueWithoutAI();
    EXPECT_TRUE(model->snapshot().aiSkipped);
    EXPECT_EQ(rig.reportedStages(), (std::vector<std::string>{"connect_ai", "allow_opening"}));
    const auto properties = nlohmann::json::parse(*rig.telemetry->tracked[1].body).at(0).at("properties");
    EXPECT_EQ(properties.at("ai_skipped"), true);
}

TEST(AppModelStageReporting, IsOffForTheProcessWhenTheFirstReportIsDoneOrAboutToUpdateQuietly) {
    {
        SCOPED_TRACE("done");
        ModelRig rig;
        rig.gate->setGranted(true);
        rig.prefs.setBool(QStringLiteral("pluginSeen"), true);
        auto model = rig.make();
        answerWith(rig, *model, readyReport());
        EXPECT_TRUE(AppModelTestAccess::stageReportingOff(*model));
        model->setUpAgain();
        at(rig, *model, 1);
        answerWith(rig, *model, installFigmaReport()); // broken later
        EXPECT_TRUE(rig.telemetry->tracked.empty());
    }
    {
        SCOPED_TRACE("quiet update");
        ModelRig rig;
        rig.engine->setupAnswer = addToFigmaReport();
        auto model = rig.make();
        answerWith(rig, *model, quietUpdateReport());
        EXPECT_EQ(rig.engine->setupCalls.size(), 1u);
        answerWith(rig, *model, installFigmaReport());
        EXPECT_TRUE(AppModelTestAccess::stageReportingOff(*model));
        EXPECT_TRUE(rig.telemetry->tracked.empty());
    }
}

TEST(AppModelStageReporting, AStageSeenWithoutConsentCountsAsReported) {
    ModelRig rig;
    auto model = rig.make();
    rig.telemetry->consent = false;
    answerWith(rig, *model, addToFigmaReport());
    rig.telemetry->consent = true;
    at(rig, *model, 1);
    answerWith(rig, *model, addToFigmaReport());
    EXPECT_TRUE(rig.telemetry->tracked.empty());
    answerWith(rig, *model, readyReport());
    EXPECT_EQ(rig.reportedStages(), std::vector<std::string>{"allow_opening"});
}

TEST(AppModelStageReporting, NothingIsReportedBeforeTheEngineAnswers) {
    ModelRig rig;
    auto model = rig.make();
    rig.engine->statusAnswer = EngineFailure{"Tessaron could not start its checker."};
    model->refresh();
    tick(*model, 3);
    EXPECT_EQ(model->stage(), SetupStage::engineProblem);
    EXPECT_TRUE(rig.telemetry->tracked.empty());
    answerWith(rig, *model, installFigmaReport());
    EXPECT_EQ(rig.reportedStages(), std::vector<std::string>{"install_figma"});
}
