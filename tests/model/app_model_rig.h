#pragma once

// Builds an app model over fakes and gives the tests a hand on its private tick.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/app_model.h"
#include "support/app_model_fakes.h"
#include "support/await_task.h"
#include "support/report_builder.h"

namespace tessaron {

struct AppModelTestAccess {
    static void tick(AppModel &model) { model.onTick(); }
    static std::int64_t ticks(const AppModel &model) { return model.tick_; }
    static bool stageReportingOff(const AppModel &model) { return model.stageReportingOff_; }
};

namespace testing {

using test::openFile;
using test::readyReport;
using test::report;
using test::step;

inline void tick(AppModel &model, int times = 1) {
    for (int i = 0; i < times; ++i)
        AppModelTestAccess::tick(model);
}

// Runs the event loop until `condition` holds or two seconds pass.
inline bool eventually(const std::function<bool()> &condition) {
    return QTest::qWaitFor(condition, 2000);
}

// Runs the event loop until `task` ends; false when it has not ended after three seconds.
inline bool finishes(QCoro::Task<> task) {
    return awaitTask(std::move(task).then([] { return true; }), std::chrono::seconds(3)).has_value();
}

// Lets queued work run for a moment, for checks that something did not happen.
inline void settle() {
    QTest::qWait(30);
}

// Reports for each stage of setup (the permission and the plugin-seen flag come from the snapshot).
inline EngineReport installFigmaReport() {
    return report({step("figma", StepState::todo)});
}
inline EngineReport connectAIReport() {
    return report({step("figma", StepState::ok), step("plugin", StepState::ok)});
}
inline EngineReport addToFigmaReport() {
    return report(
        {step("figma", StepState::ok), step("agent-claude", StepState::ok), step("plugin", StepState::todo)});
}
// Everything is in place except the background runtime: the model updates it quietly.
inline EngineReport quietUpdateReport() {
    return report({step("figma", StepState::ok), step("agent-claude", StepState::ok),
                   step("plugin", StepState::ok), step("runtime", StepState::todo)});
}
inline EngineReport withOpenFiles(EngineReport r, std::vector<OpenFile> files,
                                  std::optional<std::string> currentFile = std::nullopt) {
    r.openFiles = std::move(files);
    r.currentFile = std::move(currentFile);
    return r;
}

struct ModelRig {
    struct TelemetryLog {
        std::vector<HttpRequest> tracked;
        bool consent = true;
    };

    std::shared_ptr<EngineScript> engine = std::make_shared<EngineScript>();
    std::shared_ptr<FakeLogin> login = std::make_shared<FakeLogin>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<NullFigmaApp> figma = std::make_shared<NullFigmaApp>(true, false);
    std::shared_ptr<NullGate> gate = std::make_shared<NullGate>(false);
    std::shared_ptr<FakeMenu> menu = std::make_shared<FakeMenu>();
    Preferences prefs = Preferences::inMemory();
    std::shared_ptr<TelemetryLog> telemetry = std::make_shared<TelemetryLog>();
    std::shared_ptr<double> clock = std::make_shared<double>(1'700'000'000.0);
    std::shared_ptr<int> pings = std::make_shared<int>(0);
    std::shared_ptr<int> fetches = std::make_shared<int>(0);
    // The body of the latest-release reply; nothing is a failed download.
    std::shared_ptr<std::optional<QByteArray>> releaseBody = std::make_shared<std::optional<QByteArray>>();
    QTemporaryDir home;

    // When set, the model runs this engine instead of the scripted fake (taken by make()).
    std::unique_ptr<Engine> realEngine;
    bool withTelemetry = true;
    bool withUpdates = false;
    bool withPing = false;
    QString appVersion = QStringLiteral("1.2.3");

    std::unique_ptr<AppModel> make() {
        PluginOpener opener{menu, 0.5, 0.01, {QStringLiteral("Tessaron")}};
        std::optional<SetupTelemetry> setupTelemetry;
        if (withTelemetry) {
            auto log = telemetry;
            setupTelemetry.emplace([log](HttpRequest request) { log->tracked.push_back(std::move(request)); },
                                   [log] { return log->consent; });
        }
        std::optional<UpdateChecker> updates;
        if (withUpdates) {
            auto body = releaseBody;
            auto count = fetches;
            updates.emplace([body, count](QUrl) -> QCoro::Task<std::optional<QByteArray>> {
                ++*count;
                co_return *body;
            });
        }
        std::optional<LaunchPing> launchPing;
        if (withPing) {
            auto count = pings;
            launchPing.emplace([count](QUrl) -> QCoro::Task<void> {
                ++*count;
                co_return;
            });
        }
        SystemFactsSource facts;
        const QString homePath = home.path();
        facts.home = [homePath] { return homePath; };
        facts.userName = [] { return QStringLiteral("ann"); };
        facts.hostName = [] { return QStringLiteral("anns-box.local"); };
        facts.osVersionText = [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); };
        facts.osMajor = [] { return 12; };
        facts.preferredLanguages = [] { return std::vector<std::string>{"en_GB.UTF-8"}; };
        auto time = clock;
        AppModelPlatform platform{desktop, figma, gate, facts, [time] { return *time; }};
        std::unique_ptr<Engine> engineToRun =
            realEngine ? std::move(realEngine) : std::make_unique<FakeEngine>(engine);
        return std::make_unique<AppModel>(std::move(engineToRun), std::move(opener), login, prefs,
                                          std::move(updates), std::move(launchPing),
                                          std::move(setupTelemetry), std::move(platform), appVersion);
    }

    // A model whose snapshot holds `r`: the engine answers every status run with it at once.
    std::unique_ptr<AppModel> makeWithReport(const EngineReport &r) {
        engine->statusAnswer = r;
        auto model = make();
        model->refresh();
        EXPECT_EQ(model->snapshot().report, r);
        return model;
    }

    // The telemetry names of the stages reported so far, in order.
    std::vector<std::string> reportedStages() const {
        std::vector<std::string> stages;
        for (const HttpRequest &request : telemetry->tracked) {
            const auto document = nlohmann::json::parse(request.body.value_or("[]"));
            stages.push_back(document.at(0).at("properties").at("stage").get<std::string>());
        }
        return stages;
    }
};

} // namespace testing
} // namespace tessaron
