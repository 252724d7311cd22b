// The user's and the socket's actions.
#include <QDir>
#include <QFile>

#include "model/app_model_rig.h"
#include "services/settings.h"
#include "support/lang_guard.h"
#include "version.h"

using namespace tessaron;
using namespace tessaron::testing;

namespace {

nlohmann::json agentPathsFile(const ModelRig &rig) {
    QFile file(QDir(rig.home.path()).filePath(QStringLiteral(".tessaron/agent-paths.json")));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return nlohmann::json::parse(file.readAll().toStdString());
}

} // namespace

TEST(AppModelOpenInFigma, AMissingPermissionShowsTheGuideUntilALaterAttemptOpensThePlugin) {
    ModelRig rig;
    auto model = rig.make();
    rig.menu->trusted = false;
    auto denied = awaitTask(model->openInFigma(), std::chrono::seconds(3));
    ASSERT_TRUE(denied);
    EXPECT_EQ(*denied, OpenOutcome::accessDenied);
    EXPECT_TRUE(model->showAccessGuide());
    EXPECT_EQ(model->notice(), QString::fromStdString(OpenOutcome(OpenOutcome::accessDenied).message()));
    EXPECT_FALSE(model->busy());

    rig.menu->trusted = true;
    auto opened = awaitTask(model->openInFigma(), std::chrono::seconds(3));
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, OpenOutcome::opened);
    EXPECT_FALSE(model->showAccessGuide());
    EXPECT_FALSE(model->notice());
    EXPECT_TRUE(rig.engine->statusCalls.empty()); // no refresh: the next report tells
}

TEST(AppModelHandleCommand, OnlyTheExactWordOpensThePlugin) {
    ModelRig rig;
    auto model = rig.make();
    rig.menu->pressWorks = false;
    bool wasBusy = false;
    QObject::connect(model.get(), &AppModel::changed, [&] { wasBusy = wasBusy || model->busy(); });

    const auto reply =
        awaitTask(model->handleCommand(QStringLiteral("open-plugin")), std::chrono::seconds(3));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, OpenOutcome(OpenOutcome::menuItemMissing).json());
    EXPECT_TRUE(wasBusy);
    EXPECT_EQ(model->notice(), QString::fromStdString(OpenOutcome(OpenOutcome::menuItemMissing).message()));

    const nlohmann::json unknown = {
        {"ok", false}, {"outcome", "unknown-command"}, {"message", "Unknown command."}};
    for (const char *word : {"Open-Plugin", "status", ""}) {
        SCOPED_TRACE(word);
        ModelRig fresh;
        auto untouched = fresh.make();
        int changes = 0;
        QObject::connect(untouched.get(), &AppModel::changed, [&] { ++changes; });
        const auto answer =
            awaitTask(untouched->handleCommand(QString::fromUtf8(word)), std::chrono::seconds(3));
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, unknown);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(fresh.menu->activations, 0);
    }
}

TEST(AppModelChooseAI, ACancelledChooserChangesNothing) {
    ModelRig rig;
    auto model = rig.make();
    model->setNotice(QStringLiteral("earlier"));
    model->chooseAI();
    ASSERT_EQ(rig.desktop->chooserRuns.size(), 1u);
    const FileChooserOptions &options = rig.desktop->chooserRuns[0];
    EXPECT_EQ(options.title, QStringLiteral("Choose claude or codex"));
    EXPECT_TRUE(options.canChooseFiles);
    EXPECT_FALSE(options.canChooseDirectories);
    EXPECT_FALSE(options.allowsMultipleSelection);
    EXPECT_TRUE(options.showsHiddenFiles);
    EXPECT_TRUE(options.treatsPackagesAsDirectories);
    EXPECT_FALSE(options.resolvesAliases);
    EXPECT_EQ(model->notice(), QStringLiteral("earlier"));
    EXPECT_TRUE(rig.engine->statusCalls.empty());
    EXPECT_TRUE(agentPathsFile(rig).is_null());
}

TEST(AppModelChooseAI, AFileNamedClaudeIsSavedAndRefreshes) {
    ModelRig rig;
    auto model = rig.make();
    model->setNotice(QStringLiteral("earlier"));
    rig.desktop->chosen = QStringLiteral("/opt/tools/bin/claude");
    model->chooseAI();
    EXPECT_FALSE(model->notice());
    EXPECT_EQ(agentPathsFile(rig), (nlohmann::json{{"claude", "/opt/tools/bin/claude"}}));
    EXPECT_EQ(rig.engine->statusCalls.size(), 1u);
}

TEST(AppModelChooseAI, AnUnrecognisedFileSetsTheNoticeInTheInterfaceLanguageAndStillRefreshes) {
    struct Case {
        Lang lang;
        const char *notice;
    };
    for (const Case &c :
         {Case{Lang::en, "That file is not claude or codex. Choose the file named claude or codex."},
          Case{Lang::zh, "这个文件不是 claude 或 codex。请选择名为 claude 或 codex 的文件。"}}) {
        LangGuard guard(c.lang);
        ModelRig rig;
        auto model = rig.make();
        rig.desktop->chosen = QStringLiteral("/usr/local/bin/python3");
        model->chooseAI();
        EXPECT_EQ(model->notice(), QString::fromUtf8(c.notice));
        EXPECT_EQ(rig.engine->statusCalls.size(), 1u);
        EXPECT_TRUE(agentPathsFile(rig).is_null());
    }
}

TEST(AppModelCopyDiagnostics, WorksWithoutAReportAndRedactsTheMachine) {
    ModelRig rig;
    rig.engine->doctorText = "config at " + rig.home.path().toStdString() + "/.tessaron for ann";
    auto model = rig.make();
    ASSERT_TRUE(finishes(model->copyDiagnostics()));
    ASSERT_EQ(rig.desktop->copied.size(), 1u);
    const QString text = rig.desktop->copied[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tessaron app " TESSARON_VERSION "\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("config at ~/.tessaron for <user>"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Steps as the app read them:\n\n"))) << text.toStdString();
    EXPECT_EQ(text.section('\n', 3, 3), QStringLiteral("Plugin opened through: not yet"))
        << text.toStdString();
    EXPECT_TRUE(model->diagnosticsCopied());
}

TEST(AppModelCopyDiagnostics, NamesTheRouteThatOpenedThePlugin) {
    ModelRig rig;
    auto model = rig.make();
    rig.menu->route = OpenRoute::webMenu;
    ASSERT_TRUE(finishes(model->copyDiagnostics()));
    ASSERT_EQ(rig.desktop->copied.size(), 1u);
    EXPECT_EQ(rig.desktop->copied[0].section('\n', 3, 3), QStringLiteral("Plugin opened through: web menu"));
}

TEST(AppModelPerform, EachFixDoesItsOneThing) {
    ModelRig rig;
    rig.figma->setRunning(true);
    auto model = rig.makeWithReport(addToFigmaReport());
    int windows = 0;
    model->onNeedSetupWindow = [&] { ++windows; };

    model->perform(Fix::installFigma);
    model->perform(Fix::openAIHelp);
    EXPECT_EQ(rig.desktop->opened, (std::vector<QUrl>{QUrl(QString::fromLatin1(Settings::figmaDownloadPage)),
                                                      QUrl(QString::fromLatin1(Settings::claudeCodePage))}));

    model->perform(Fix::allowOpening);
    EXPECT_EQ(rig.gate->requests(), 1);
    EXPECT_EQ(windows, 1);

    model->perform(Fix::launchFigma);
    EXPECT_EQ(rig.figma->activations(), 1);

    model->perform(Fix::setUp);
    ASSERT_EQ(rig.engine->setupCalls.size(), 1u);
    EXPECT_TRUE(rig.engine->setupCalls[0].restartFigma);
    EXPECT_TRUE(model->busy());
    rig.engine->answerSetup(EngineFailure{"no"});
    ASSERT_TRUE(eventually([&] { return !model->busy(); }));

    rig.menu->trusted = false;
    model->perform(Fix::openFigma);
    ASSERT_TRUE(eventually([&] { return model->showAccessGuide(); }));
    EXPECT_EQ(windows, 1); // only allowOpening and setUpAgain ask for the window
}

TEST(AppModelLaunchFigma, DoesNothingWhenFigmaIsNotInstalled) {
    ModelRig rig;
    rig.figma->setInstalled(false);
    auto model = rig.make();
    model->launchFigma();
    EXPECT_EQ(rig.figma->activations(), 0);
}

TEST(AppModelSkips, SkippingTheLastStepFinishesSetupAndSwitchesLaunchAtLoginOn) {
    {
        SCOPED_TRACE("earlier in setup: only the flag");
        ModelRig rig;
        auto model = rig.makeWithReport(addToFigmaReport());
        model->skipOpen();
        model->skipAccess();
        EXPECT_TRUE(model->snapshot().openSkipped);
        EXPECT_TRUE(model->snapshot().accessSkipped);
        EXPECT_TRUE(rig.prefs.boolValue(QStringLiteral("openSkipped")));
        EXPECT_TRUE(rig.prefs.boolValue(QStringLiteral("accessSkipped")));
        EXPECT_TRUE(rig.login->requests.empty());
    }
    ModelRig rig;
    rig.gate->setGranted(true);
    auto model = rig.makeWithReport(readyReport());
    ASSERT_EQ(model->stage(), SetupStage::openInFigma);
    model->skipOpen();
    EXPECT_EQ(model->stage(), SetupStage::done);
    EXPECT_EQ(rig.login->requests, std::vector<bool>{true});
    EXPECT_TRUE(model->launchAtLogin());
}

TEST(AppModelSkips, SkippingThePermissionAtTheEndAndSayingItWasGrantedBothFinish) {
    ModelRig rig;
    rig.prefs.setBool(QStringLiteral("pluginSeen"), true);
    auto model = rig.makeWithReport(readyReport());
    ASSERT_EQ(model->stage(), SetupStage::allowOpening);
    model->finishedAccessGranted(); // not granted yet: nothing
    EXPECT_TRUE(rig.login->requests.empty());
    model->skipAccess();
    EXPECT_EQ(model->stage(), SetupStage::done);
    EXPECT_EQ(rig.login->requests, std::vector<bool>{true});
    model->finishedAccessGranted();
    EXPECT_EQ(rig.login->requests, (std::vector<bool>{true, true}));
}

TEST(AppModelLaunchAtLogin, ShowsTheRealStateAfterTheSwitch) {
    ModelRig rig;
    auto model = rig.make();
    model->setLaunchAtLogin(true);
    EXPECT_TRUE(model->launchAtLogin());
    model->setLaunchAtLogin(false);
    EXPECT_FALSE(model->launchAtLogin());

    rig.login->refuses = true;
    model->setLaunchAtLogin(true);
    EXPECT_FALSE(model->launchAtLogin());
}

TEST(AppModelPages, RequestAccessAndTheUpdatePage) {
    ModelRig rig;
    auto model = rig.make();
    int windows = 0;
    model->onNeedSetupWindow = [&] { ++windows; };
    model->requestAccess();
    EXPECT_EQ(rig.gate->requests(), 1);
    model->openUpdatePage();
    EXPECT_EQ(rig.desktop->opened, std::vector<QUrl>{UpdateChecker::downloadPage()});
    EXPECT_EQ(windows, 0);
}

TEST(AppModelSetUpAgain, ShowsAddToFigmaWhileAReportExistsAndAsksForTheWindow) {
    ModelRig rig;
    auto model = rig.make();
    int windows = 0;
    model->setUpAgain(); // no callback set: nothing to call
    model->onNeedSetupWindow = [&] { ++windows; };
    model->setUpAgain();
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(model->stage(), SetupStage::checking); // no report yet

    rig.gate->setGranted(true);
    rig.prefs.setBool(QStringLiteral("pluginSeen"), true);
    auto done = rig.makeWithReport(readyReport());
    done->setUpAgain();
    EXPECT_EQ(done->stage(), SetupStage::addToFigma);
    EXPECT_EQ(Flow::stage(done->snapshot()), SetupStage::done);
}

TEST(AppModelViewLinks, PagesAndTheSampleRequestGoThroughTheModelsDesktop) {
    auto desktop = std::make_shared<FakeDesktop>();
    auto model = AppModel::preview(
        test::snapshotWith(withOpenFiles(readyReport(), {openFile("Poster")}, "Poster")), desktop);
    model->openWebPage(WebPage::figmaDownload);
    model->openWebPage(WebPage::claudeCode);
    model->openWebPage(WebPage::codex);
    EXPECT_EQ(desktop->opened, (std::vector<QUrl>{QUrl(QString::fromLatin1(Settings::figmaDownloadPage)),
                                                  QUrl(QString::fromLatin1(Settings::claudeCodePage)),
                                                  QUrl(QString::fromLatin1(Settings::codexPage))}));

    model->copyTrySentence();
    auto noFile = AppModel::preview(test::snapshotWith(readyReport()), desktop);
    noFile->copyTrySentence();
    EXPECT_EQ(desktop->copied,
              (std::vector<QString>{QString::fromStdString(Flow::trySentence(std::string("Poster"))),
                                    QString::fromStdString(Flow::trySentence(std::nullopt))}));
}

TEST(AppModelPreview, ShowsTheSnapshotAndTouchesNothing) {
    Snapshot shown = test::snapshotWith(withOpenFiles(
        readyReport(), {openFile("Poster", false, 2), openFile("Logo", false, std::nullopt)}, "Poster"));
    shown.report->openFiles[0].aiSessions = 2;
    shown.report->openFiles[1].aiSessions = 1;
    auto model = AppModel::preview(shown);
    EXPECT_EQ(model->snapshot(), shown);
    EXPECT_EQ(model->stage(), SetupStage::done);
    EXPECT_EQ(model->currentFile(), QStringLiteral("Poster"));
    EXPECT_EQ(model->aiSessions(), 3);
    EXPECT_EQ(model->health(), Flow::health(shown));
    EXPECT_EQ(model->connection(), Flow::connection(shown));
    EXPECT_EQ(model->status(), Flow::menuStatus(shown));

    const auto outcome = awaitTask(model->openInFigma(), std::chrono::seconds(3));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, OpenOutcome::accessDenied);
    model->chooseAI(); // the inert chooser is always cancelled
    EXPECT_EQ(model->notice(), QString::fromStdString(outcome->message()));
    ASSERT_TRUE(finishes(model->runSetup(false)));
    EXPECT_EQ(model->notice(), QStringLiteral("preview"));
    EXPECT_EQ(model->snapshot().report, shown.report); // the failed engine keeps the report
}

TEST(AppModelDerived, SessionsOverflowingTheCountStopAtTheLargestValue) {
    Snapshot huge;
    huge.report = withOpenFiles(readyReport(), {openFile("A"), openFile("B")});
    huge.report->openFiles[0].aiSessions = std::numeric_limits<std::int64_t>::max();
    huge.report->openFiles[1].aiSessions = 5;
    EXPECT_EQ(AppModel::preview(huge)->aiSessions(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(AppModel::preview(Snapshot{})->aiSessions(), 0);
    EXPECT_FALSE(AppModel::preview(Snapshot{})->currentFile());
}

namespace {

constexpr double switchedOn = 1'700'000'100.0;

// A model that read the switch off once, then saw it on at `switchedOn`, with Figma running since
// `figmaStartedAt` (0: unknown).
std::unique_ptr<AppModel> switchSeenOn(ModelRig &rig, double figmaStartedAt, bool onAtFirstReading = false) {
    rig.figma->setRunning(true);
    rig.figma->setStartedAt(figmaStartedAt);
    rig.gate->setGranted(onAtFirstReading);
    *rig.clock = switchedOn - 100;
    auto model = rig.make();
    tick(*model);
    *rig.clock = switchedOn;
    rig.gate->setGranted(true);
    tick(*model);
    return model;
}

} // namespace

TEST(AppModelRestartAdvice, AdvisedExactlyWhenTheSwitchWentOnAfterFigmaStarted) {
    struct Case {
        const char *name;
        double figmaStartedAt;
        bool onAtFirstReading;
        bool advised;
    };
    const Case cases[] = {
        {"Figma started before the switch went on", switchedOn - 60, false, true},
        {"Figma started after the switch went on", switchedOn + 5, false, false},
        {"Figma's start time unknown", 0, false, false},
        {"the switch was already on at the first reading", switchedOn - 60, true, false},
    };
    for (const Case &c : cases) {
        ModelRig rig;
        auto model = switchSeenOn(rig, c.figmaStartedAt, c.onAtFirstReading);
        EXPECT_EQ(model->figmaRestartAdvised(), c.advised) << c.name;
    }

    // The advice ends when the switch goes off again or Figma closes.
    ModelRig rig;
    auto model = switchSeenOn(rig, switchedOn - 60);
    ASSERT_TRUE(model->figmaRestartAdvised());
    rig.figma->setRunning(false);
    tick(*model);
    EXPECT_FALSE(model->figmaRestartAdvised());
    rig.figma->setRunning(true);
    rig.gate->setGranted(false);
    tick(*model);
    EXPECT_FALSE(model->figmaRestartAdvised());
}

TEST(AppModelRestartAdvice, TheOpenersMissingMenuBecomesTheRestartNoticeAndARestartEndsIt) {
    LangGuard lang(Lang::en);
    ModelRig rig;
    auto model = switchSeenOn(rig, switchedOn - 60);
    rig.menu->menuShown = false;
    auto outcome = awaitTask(model->openInFigma(), std::chrono::seconds(3));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, OpenOutcome::noFileOpen);
    EXPECT_EQ(model->notice(), model->restartAdvice());
    EXPECT_TRUE(model->notice()->contains("already open when the accessibility switch went on"));

    model->restartFigma();
    EXPECT_EQ(rig.figma->restarts(), 1);
    EXPECT_FALSE(model->notice());
    // The new Figma started after the switch went on.
    rig.figma->setStartedAt(switchedOn + 30);
    tick(*model);
    EXPECT_FALSE(model->figmaRestartAdvised());

    // Without the advice a missing menu keeps its own message.
    outcome = awaitTask(model->openInFigma(), std::chrono::seconds(3));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(model->notice(), QString::fromStdString(OpenOutcome(OpenOutcome::noFileOpen).message()));
}

TEST(AppModelRestartAdvice, AClientStartedHiddenFromTheAccessibilityBusIsAdvisedOnceTheSwitchIsOn) {
    LangGuard lang(Lang::en);
    struct Case {
        const char *name;
        bool hidden;
        bool switchOn;
        double figmaStartedAt;
        bool advised;
        const char *says;
    };
    const Case cases[] = {
        {"hidden, Figma started after the switch went on", true, true, switchedOn + 5, true,
         "started without"},
        {"hidden, switch off", true, false, switchedOn + 5, false, ""},
        {"not hidden, switch on", false, true, switchedOn + 5, false, ""},
        {"hidden and started before the switch went on", true, true, switchedOn - 60, true, "already open"},
    };
    for (const Case &c : cases) {
        ModelRig rig;
        rig.figma->setHiddenUntilRestart(c.hidden);
        auto model = switchSeenOn(rig, c.figmaStartedAt);
        rig.gate->setGranted(c.switchOn);
        tick(*model);
        EXPECT_EQ(model->figmaRestartAdvised(), c.advised) << c.name;
        if (c.advised) {
            EXPECT_TRUE(model->restartAdvice().contains(c.says))
                << c.name << ": " << model->restartAdvice().toStdString();
        }
    }
}

TEST(AppModelRestartAdvice, TheOpenersRefusalOfAHiddenClientAsksForTheRestartNotForThePermission) {
    struct Case {
        const char *name;
        // The client was started without the renderer switch (else the opener is blocked for want of
        // keyboard events, which no restart mends).
        bool hidden;
        bool restartNotice;
    };
    for (const Case c : {Case{"hidden client", true, true}, Case{"no keyboard events", false, false}}) {
        LangGuard lang(Lang::zh);
        ModelRig rig;
        rig.gate->setGranted(true);
        rig.figma->setRunning(true);
        rig.figma->setHiddenUntilRestart(c.hidden);
        rig.menu->blockedNow = true;
        auto model = rig.make();
        auto outcome = awaitTask(model->openInFigma(), std::chrono::seconds(3));
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(*outcome, OpenOutcome::accessDenied) << c.name;
        EXPECT_EQ(model->figmaRestartAdvised(), c.restartNotice) << c.name;
        EXPECT_EQ(model->showAccessGuide(), !c.restartNotice) << c.name;
        if (!c.restartNotice) {
            EXPECT_EQ(model->notice(),
                      QString::fromStdString(OpenOutcome(OpenOutcome::accessDenied).message()));
            continue;
        }
        EXPECT_EQ(model->notice(), model->restartAdvice());
        EXPECT_TRUE(model->notice()->contains(QStringLiteral("重启一次 Figma")))
            << model->notice()->toStdString();

        // The restart starts it with the switch: the advice and its notice end.
        model->restartFigma();
        EXPECT_EQ(rig.figma->restarts(), 1);
        EXPECT_FALSE(model->notice());
        rig.menu->blockedNow = false;
        tick(*model);
        EXPECT_FALSE(model->figmaRestartAdvised());
    }
}
