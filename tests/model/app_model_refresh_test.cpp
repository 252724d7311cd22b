// The refresh cycle: construction, the tick, status runs and their merge, setup runs, update checks.
#include "model/app_model_rig.h"

using namespace tessaron;
using namespace tessaron::testing;

namespace {

// Counts status runs after each of `ticks` ticks: the ticks that started one.
std::vector<int> refreshTicks(ModelRig &rig, AppModel &model, int ticks) {
    std::vector<int> started;
    for (int i = 1; i <= ticks; ++i) {
        const auto before = rig.engine->statusCalls.size();
        tick(model);
        if (rig.engine->statusCalls.size() > before)
            started.push_back(i);
    }
    return started;
}

} // namespace

TEST(AppModelConstruction, ReadsTheRememberedFlagsAndStartsNothing) {
    ModelRig rig;
    rig.prefs.setBool(QStringLiteral("pluginSeen"), true);
    rig.prefs.setBool(QStringLiteral("firstCallSeen"), true);
    rig.login->enabled = true;
    auto model = rig.make();

    EXPECT_FALSE(model->snapshot().accessSkipped);
    EXPECT_TRUE(model->snapshot().pluginSeen);
    EXPECT_FALSE(model->snapshot().openSkipped);
    EXPECT_TRUE(model->snapshot().firstCallSeen);
    EXPECT_TRUE(model->launchAtLogin());
    settle();
    EXPECT_TRUE(rig.engine->statusCalls.empty());
    EXPECT_EQ(model->stage(), SetupStage::checking);
}

TEST(AppModelConstruction, EveryAssignmentNotifiesButUnchangedLocalFactsDoNot) {
    ModelRig rig;
    auto model = rig.make();
    int changes = 0;
    QObject::connect(model.get(), &AppModel::changed, [&] { ++changes; });

    model->setShowAccessGuide(false);
    model->setNotice(std::nullopt);
    EXPECT_EQ(changes, 2); // equal values notify too

    rig.engine->statusAnswer = installFigmaReport();
    tick(*model); // nothing local changed, no report yet: no notification
    EXPECT_EQ(changes, 2);
    rig.gate->setGranted(true);
    tick(*model);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(model->snapshot().accessGranted);
}

TEST(AppModelTick, RefreshesEveryThirdTickWhileSetupIsIncomplete) {
    ModelRig rig;
    auto model = rig.makeWithReport(installFigmaReport());
    EXPECT_EQ(refreshTicks(rig, *model, 10), (std::vector<int>{3, 6, 9}));
}

TEST(AppModelTick, RefreshesEveryFifteenthTickOnceDoneAndEveryThirdWhenSetupIsForced) {
    ModelRig rig;
    rig.prefs.setBool(QStringLiteral("pluginSeen"), true);
    rig.gate->setGranted(true);
    auto model = rig.makeWithReport(readyReport());
    ASSERT_EQ(model->stage(), SetupStage::done);
    EXPECT_EQ(refreshTicks(rig, *model, 31), (std::vector<int>{15, 30}));

    model->setForceSetupView(true); // tick 31 so far; 33 and 36 are multiples of 3
    EXPECT_EQ(model->stage(), SetupStage::addToFigma);
    EXPECT_EQ(refreshTicks(rig, *model, 5), (std::vector<int>{2, 5}));
}

TEST(AppModelTick, NoRefreshWhileBusyAndTheNextEligibleTickAfterwardsStartsOne) {
    ModelRig rig;
    auto model = rig.makeWithReport(addToFigmaReport());
    model->runSetup(false); // waits for the test
    ASSERT_TRUE(model->busy());

    EXPECT_EQ(refreshTicks(rig, *model, 4), std::vector<int>{}); // tick 3 is skipped

    const auto before = rig.engine->statusCalls.size();
    rig.engine->answerSetup(addToFigmaReport());
    ASSERT_TRUE(eventually([&] { return !model->busy(); }));
    EXPECT_EQ(rig.engine->statusCalls.size(), before + 1);        // the setup run's own refresh
    EXPECT_EQ(refreshTicks(rig, *model, 2), std::vector<int>{2}); // tick 6
}

TEST(AppModelTick, NoTickStartsAStatusRunWhileTheLastOneIsStillUnderWay) {
    ModelRig rig;
    auto model = rig.makeWithReport(installFigmaReport());
    rig.engine->statusAnswer.reset();
    EXPECT_EQ(refreshTicks(rig, *model, 3), std::vector<int>{3}); // this run hangs
    EXPECT_EQ(refreshTicks(rig, *model, 30), std::vector<int>{});
    EXPECT_EQ(rig.engine->waitingStatusRuns(), 1);

    // An explicit refresh is not a tick: it goes ahead as asked.
    model->refresh();
    EXPECT_EQ(rig.engine->waitingStatusRuns(), 2);

    rig.engine->answerStatus(addToFigmaReport());
    settle();
    EXPECT_EQ(refreshTicks(rig, *model, 3), std::vector<int>{}); // the explicit one still waits
    rig.engine->answerStatus(addToFigmaReport());
    ASSERT_TRUE(eventually([&] { return rig.engine->waitingStatusRuns() == 0; }));
    settle();
    EXPECT_EQ(refreshTicks(rig, *model, 3), std::vector<int>{3}); // tick 39, the next multiple of 3
}

TEST(AppModelRefresh, OverlappingRefreshesApplyTheirOutcomesInTheOrderTheEngineAnswers) {
    ModelRig rig;
    auto model = rig.make();
    model->refresh();
    model->refresh();
    ASSERT_EQ(rig.engine->waitingStatusRuns(), 2);

    const EngineReport older = installFigmaReport();
    const EngineReport newer = addToFigmaReport();
    rig.engine->statusCalls[1]->release(newer);
    ASSERT_TRUE(eventually([&] { return model->snapshot().report == newer; }));
    rig.engine->statusCalls[0]->release(older);
    ASSERT_TRUE(eventually([&] { return model->snapshot().report == older; }));
}

TEST(AppModelRefresh, AFailureShowsOnlyUntilTheFirstReport) {
    ModelRig rig;
    auto model = rig.make();
    model->refresh();
    rig.engine->answerStatus(EngineFailure{"That took too long. Try again."});
    ASSERT_TRUE(eventually([&] { return model->snapshot().engineError.has_value(); }));
    EXPECT_EQ(model->stage(), SetupStage::engineProblem);
    EXPECT_EQ(model->engineMessage(), QStringLiteral("That took too long. Try again."));

    model->refresh();
    rig.engine->answerStatus(installFigmaReport());
    ASSERT_TRUE(eventually([&] { return model->snapshot().report.has_value(); }));
    EXPECT_FALSE(model->engineMessage());

    model->refresh();
    rig.engine->answerStatus(EngineFailure{"Tessaron could not start its checker."});
    ASSERT_TRUE(eventually([&] { return rig.engine->waitingStatusRuns() == 0; }));
    settle();
    EXPECT_EQ(model->snapshot().report, installFigmaReport());
    EXPECT_FALSE(model->snapshot().engineError);
}

TEST(AppModelRefresh, TheReportRaisesButNeverLowersFigmaRunning) {
    ModelRig rig;
    EngineReport saysClosed = addToFigmaReport();
    saysClosed.figmaRunning = false;
    EngineReport saysRunning = addToFigmaReport();
    saysRunning.figmaRunning = true;

    rig.figma->setRunning(true);
    auto model = rig.makeWithReport(saysClosed);
    EXPECT_TRUE(model->snapshot().figmaRunning);

    rig.figma->setRunning(false);
    rig.engine->statusAnswer = saysRunning;
    model->refresh();
    EXPECT_TRUE(model->snapshot().figmaRunning);

    tick(*model); // the local fact wins again on the next tick
    EXPECT_FALSE(model->snapshot().figmaRunning);
}

TEST(AppModelRefresh, FirstCallSeenNeedsACompletedCallAndIsWrittenOnce) {
    const QString key = QStringLiteral("firstCallSeen");
    for (const std::optional<std::int64_t> calls :
         {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}}) {
        ModelRig rig;
        auto model =
            rig.makeWithReport(withOpenFiles(addToFigmaReport(), {openFile("Poster", false, calls)}));
        EXPECT_FALSE(model->snapshot().firstCallSeen);
        EXPECT_FALSE(rig.prefs.contains(key));
    }

    ModelRig rig;
    const EngineReport called =
        withOpenFiles(addToFigmaReport(), {openFile("Poster", false, 0), openFile("Logo", false, 1)});
    auto model = rig.makeWithReport(called);
    EXPECT_TRUE(model->snapshot().firstCallSeen);
    EXPECT_TRUE(rig.prefs.boolValue(key));

    rig.prefs.remove(key);
    model->refresh();
    EXPECT_FALSE(rig.prefs.contains(key)); // already seen: not written again
}

TEST(AppModelRefresh, PluginSeenNeedsAFileWithACurrentPluginAndSwitchesLaunchAtLoginOnAtDone) {
    const QString key = QStringLiteral("pluginSeen");
    {
        ModelRig rig;
        auto model = rig.makeWithReport(withOpenFiles(readyReport(), {openFile("Poster", true)}));
        EXPECT_FALSE(model->snapshot().pluginSeen);
        EXPECT_FALSE(rig.prefs.contains(key));
    }
    ModelRig rig;
    rig.gate->setGranted(true);
    auto model = rig.makeWithReport(withOpenFiles(readyReport(), {}, "Poster"));
    EXPECT_TRUE(model->snapshot().pluginSeen);
    EXPECT_TRUE(rig.prefs.boolValue(key));
    EXPECT_EQ(model->stage(), SetupStage::done);
    EXPECT_EQ(rig.login->requests, std::vector<bool>{true});
    EXPECT_TRUE(model->launchAtLogin());

    rig.prefs.remove(key);
    model->refresh();
    EXPECT_FALSE(rig.prefs.contains(key));
    EXPECT_EQ(rig.login->requests.size(), 1u);
}

TEST(AppModelRefresh, RunsExactlyOneQuietSetupPerProcess) {
    ModelRig rig;
    rig.figma->setRunning(true);
    rig.engine->statusAnswer = quietUpdateReport();
    auto model = rig.make();
    model->refresh();
    ASSERT_EQ(rig.engine->setupCalls.size(), 1u);
    EXPECT_FALSE(rig.engine->setupCalls[0].restartFigma);
    EXPECT_TRUE(model->busy());

    rig.engine->answerSetup(quietUpdateReport()); // still behind: the rule holds again
    ASSERT_TRUE(eventually([&] { return !model->busy(); }));
    model->refresh();
    tick(*model, 6);
    settle();
    EXPECT_EQ(rig.engine->setupCalls.size(), 1u);
}

TEST(AppModelRefresh, NoQuietSetupWhileBusy) {
    ModelRig rig;
    rig.engine->statusAnswer = quietUpdateReport();
    auto model = rig.make();
    rig.menu->menuShown = false;
    model->openInFigma(); // busy while the opener waits for the menu
    ASSERT_TRUE(model->busy());
    model->refresh();
    EXPECT_TRUE(rig.engine->setupCalls.empty());
    ASSERT_TRUE(eventually([&] { return !model->busy(); }));
    model->refresh();
    EXPECT_EQ(rig.engine->setupCalls.size(), 1u);
}

TEST(AppModelRunSetup, DecidesWhetherTheEngineMayRestartFigma) {
    struct Case {
        const char *name;
        bool quiet;
        bool figmaRunning;
        std::optional<EngineReport> report;
        bool restart;
    };
    const EngineReport pluginTodo =
        report({step("figma", StepState::ok), step("plugin", StepState::todo, "", "todo")});
    const EngineReport firstLaunch =
        report({step("figma", StepState::ok), step("plugin", StepState::todo, "", "needs-figma-launch")});
    const EngineReport noPlugin = report({step("figma", StepState::ok)});
    const EngineReport pluginOk = report({step("figma", StepState::ok), step("plugin", StepState::ok)});
    const std::vector<Case> cases = {
        {"quiet never restarts", true, true, pluginTodo, false},
        {"plugin to do while Figma runs", false, true, pluginTodo, true},
        {"Figma must open once first", false, true, firstLaunch, false},
        {"no plugin step while Figma runs", false, true, noPlugin, true},
        {"plugin already added", false, true, pluginOk, false},
        {"Figma not running", false, false, pluginTodo, false},
        {"no report yet", false, true, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        rig.figma->setRunning(c.figmaRunning);
        rig.engine->setupAnswer = EngineFailure{"no"};
        auto model = rig.make();
        if (c.report) {
            rig.engine->statusAnswer = *c.report;
            model->refresh();
        } else {
            rig.engine->statusAnswer = EngineFailure{"not yet"};
            model->refresh();
        }
        model->runSetup(c.quiet);
        ASSERT_EQ(rig.engine->setupCalls.size(), 1u);
        EXPECT_EQ(rig.engine->setupCalls[0].restartFigma, c.restart);
    }
}

TEST(AppModelRunSetup, ASuccessfulRunTakesTheReportAndSwitchesLaunchAtLoginOnOnlyAtDone) {
    {
        ModelRig rig;
        auto model = rig.makeWithReport(addToFigmaReport());
        rig.engine->setupAnswer = addToFigmaReport();
        model->setNotice(QStringLiteral("old"));
        model->runSetup(false);
        EXPECT_FALSE(model->notice());
        EXPECT_TRUE(rig.login->requests.empty());
    }
    ModelRig rig;
    rig.prefs.setBool(QStringLiteral("pluginSeen"), true);
    rig.gate->setGranted(true);
    rig.login->enabled = true;
    auto model = rig.makeWithReport(addToFigmaReport());
    model->setLaunchAtLogin(false); // the user switched it off
    ASSERT_FALSE(model->launchAtLogin());
    model->setUpAgain();
    model->setNotice(QStringLiteral("old"));

    rig.engine->statusAnswer = readyReport();
    model->runSetup(false);
    rig.engine->answerSetup(readyReport());
    ASSERT_TRUE(eventually([&] { return !model->busy(); }));
    EXPECT_EQ(model->snapshot().report, readyReport());
    EXPECT_FALSE(model->forceSetupView());
    EXPECT_FALSE(model->notice());
    EXPECT_EQ(model->stage(), SetupStage::done);
    EXPECT_EQ(rig.login->requests, (std::vector<bool>{false, true}));
    EXPECT_TRUE(model->launchAtLogin());
}

TEST(AppModelRunSetup, AFailedRunShowsItsMessageKeepsTheReportAndStillRefreshes) {
    ModelRig rig;
    auto model = rig.makeWithReport(addToFigmaReport());
    model->setUpAgain();
    const auto before = rig.engine->statusCalls.size();
    model->runSetup(false);
    rig.engine->answerSetup(EngineFailure{"That took too long. Try again."});
    ASSERT_TRUE(eventually([&] { return !model->busy(); }));
    EXPECT_EQ(model->notice(), QStringLiteral("That took too long. Try again."));
    EXPECT_TRUE(model->forceSetupView());
    EXPECT_EQ(model->snapshot().report, addToFigmaReport());
    EXPECT_EQ(rig.engine->statusCalls.size(), before + 1);
}

TEST(AppModelUpdates, AFoundVersionStaysWhenALaterCheckFindsNone) {
    ModelRig rig;
    rig.withUpdates = true;
    *rig.releaseBody = QByteArray(R"({"tag_name":"v2.0.0"})");
    auto model = rig.make();
    ASSERT_TRUE(finishes(model->checkForUpdate()));
    EXPECT_EQ(model->availableUpdate(), QStringLiteral("2.0.0"));

    *rig.releaseBody = std::nullopt;
    ASSERT_TRUE(finishes(model->checkForUpdate()));
    EXPECT_EQ(*rig.fetches, 2);
    EXPECT_EQ(model->availableUpdate(), QStringLiteral("2.0.0"));
}
