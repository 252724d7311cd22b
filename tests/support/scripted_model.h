#pragma once

// An AppModel over scripted collaborators, for view tests and the gallery: the engine answers status
// with a chosen report (or failure) and can hold setup runs until released, so states such as "busy"
// or "a newer version is out" can be shown and checked without any real process, network or desktop.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QUrl>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "model/app_model.h"
#include "services/desktop.h"
#include "services/engine.h"
#include "services/figma_app.h"
#include "services/figma_menu_access.h"
#include "services/settings.h"
#include "support/app_model_fakes.h"
#include "support/await_task.h"

namespace tessaron::testing {

class ScriptedEngine : public Engine {
  public:
    ReportResult statusResult = EngineFailure{"The engine is not there."};
    ReportResult setupResult = EngineFailure{"Setup did not run."};
    // While true, setup runs wait until release() is called.
    bool holdSetup = false;
    int statusCalls = 0;
    int setupCalls = 0;
    std::optional<bool> lastRestart;

    // QCoro 0.8 moves from whatever co_return names, so hand it a copy.
    QCoro::Task<ReportResult> status() override {
        ++statusCalls;
        co_return ReportResult(statusResult);
    }

    QCoro::Task<ReportResult> setup(bool restartFigma) override {
        ++setupCalls;
        lastRestart = restartFigma;
        if (holdSetup) {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            held_.push_back(promise);
            co_await promise->future();
        }
        co_return ReportResult(setupResult);
    }

    // Lets every held setup run finish (they resume from the event loop).
    void release() {
        for (auto &p : held_)
            p->finish();
        held_.clear();
    }

  private:
    std::vector<std::shared_ptr<QPromise<void>>> held_;
};

struct ScriptedFacts {
    std::optional<EngineReport> report = {};
    std::optional<std::string> engineError = {};
    bool accessGranted = false;
    bool accessSkipped = false;
    bool figmaRunning = false;
    bool pluginSeen = false;
    bool openSkipped = false;
    std::optional<QString> newerVersion = {}; // what the update checker finds
};

struct ScriptedModel {
    std::shared_ptr<ScriptedEngine> engine;
    std::shared_ptr<FakeDesktop> desktop;
    std::shared_ptr<NullGate> gate;
    std::shared_ptr<NullFigmaApp> figma;
    std::shared_ptr<NullLogin> login;
    std::unique_ptr<AppModel> model;
};

// The engine is owned by the model; the returned record keeps a non-owning view of it through a
// forwarding engine, so tests can script it after construction.
class ForwardingEngine : public Engine {
  public:
    explicit ForwardingEngine(std::shared_ptr<ScriptedEngine> inner) : inner_(std::move(inner)) {}
    QCoro::Task<ReportResult> status() override { return inner_->status(); }
    QCoro::Task<ReportResult> setup(bool restartFigma) override { return inner_->setup(restartFigma); }

  private:
    std::shared_ptr<ScriptedEngine> inner_;
};

// Builds the model; call `settle` (below) to let its first refresh take the scripted report in.
inline ScriptedModel makeScriptedModel(const ScriptedFacts &facts) {
    ScriptedModel m;
    m.engine = std::make_shared<ScriptedEngine>();
    if (facts.report)
        m.engine->statusResult = *facts.report;
    else if (facts.engineError)
        m.engine->statusResult = EngineFailure{*facts.engineError};
    m.desktop = std::make_shared<FakeDesktop>();
    m.gate = std::make_shared<NullGate>(facts.accessGranted);
    m.figma = std::make_shared<NullFigmaApp>(true, facts.figmaRunning);
    m.login = std::make_shared<NullLogin>();

    Preferences prefs = Preferences::inMemory();
    if (facts.accessSkipped)
        prefs.setBool(Settings::accessSkippedKey, true);
    if (facts.pluginSeen)
        prefs.setBool(Settings::pluginSeenKey, true);
    if (facts.openSkipped)
        prefs.setBool(Settings::openSkippedKey, true);

    std::optional<UpdateChecker> updates;
    if (facts.newerVersion) {
        const QByteArray body = "{\"tag_name\":\"v" + facts.newerVersion->toUtf8() + "\"}";
        updates = UpdateChecker([body](QUrl) -> QCoro::Task<std::optional<QByteArray>> { co_return body; });
    }
    PluginOpener opener{
        std::make_shared<NullMenu>(facts.accessGranted, true), 12.0, 0.25, {QStringLiteral("Tessaron")}};
    AppModelPlatform platform{m.desktop, m.figma, m.gate, SystemFactsSource{}, [] { return 1000.0; }};
    m.model = std::make_unique<AppModel>(std::make_unique<ForwardingEngine>(m.engine), std::move(opener),
                                         m.login, prefs, updates, std::nullopt, std::nullopt,
                                         std::move(platform), QStringLiteral("0.1.0"));
    return m;
}

// Runs the event loop until a task without a result finishes; false when it did not within `limit`.
inline bool awaitDone(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto wrap = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    return awaitTask(wrap(std::move(task)), limit).value_or(false);
}

} // namespace tessaron::testing
