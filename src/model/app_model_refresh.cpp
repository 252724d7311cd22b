// The refresh cycle: status runs, setup runs, launch at login once setup is done, update checks.
#include <QPointer>

#include "model/app_model.h"
#include "model/app_model_parts.h"
#include "services/settings.h"

namespace tessaron {

QCoro::Task<> AppModel::refresh() {
    // The model may be gone when the engine answers; nothing of it is touched then.
    QPointer<AppModel> self(this);
    updateLocalFacts();
    ++statusRunsInFlight_;
    ReportResult outcome = co_await c_->engine->status();
    if (!self) {
        co_return;
    }
    --statusRunsInFlight_;

    // Merge into the snapshot as it is now, not as it was before the wait. A failure after a report: the
    // last good report stays in force and the failure is not shown.
    if (std::optional<std::string> failure = takeAnswer(std::move(outcome)); failure && !snapshot_.report)
        editSnapshot([&](Snapshot &s) { s.engineError = std::move(*failure); });

    noteAISearch(now());

    if (!quietUpdateTried_ && !busy_ && Flow::needsQuietUpdate(snapshot_)) {
        quietUpdateTried_ = true;
        quietUpdateRunning_ = true;
        // The setup run refreshes again when it is done.
        co_await runSetup(true);
        if (self) {
            quietUpdateRunning_ = false;
            emit quietUpdateFinished();
        }
        co_return;
    }

    if (snapshot_.report && snapshot_.report->figmaRunning.value_or(false) && !snapshot_.figmaRunning) {
        // The report can raise the local fact but never lower it.
        editSnapshot([](Snapshot &s) { s.figmaRunning = true; });
    }

    if (snapshot_.report && !snapshot_.firstCallSeen) {
        for (const OpenFile &file : snapshot_.report->openFiles) {
            if (file.completedCalls && *file.completedCalls > 0) {
                editSnapshot([](Snapshot &s) { s.firstCallSeen = true; });
                remember(Settings::firstCallSeenKey);
                break;
            }
        }
    }

    if (snapshot_.report && Flow::pluginOpen(*snapshot_.report) && !snapshot_.pluginSeen) {
        editSnapshot([](Snapshot &s) { s.pluginSeen = true; });
        remember(Settings::pluginSeenKey);
        markDoneIfFinished();
    }
}

QCoro::Task<> AppModel::runSetup(bool quiet) {
    QPointer<AppModel> self(this);
    setBusy(true);
    const bool restartFigma = quiet ? false : Flow::needsFigmaRestart(snapshot_);
    ReportResult outcome = co_await c_->engine->setup(restartFigma);
    if (!self) {
        co_return;
    }

    if (std::optional<std::string> failure = takeAnswer(std::move(outcome))) {
        // The snapshot keeps the last report; the failure is shown as the notice.
        setNotice(QString::fromStdString(*failure));
    } else {
        setForceSetupView(false);
        setNotice(std::nullopt);
        if (Flow::stage(snapshot_) == SetupStage::done) {
            switchOnLaunchAtLogin();
        }
    }

    co_await refresh();
    if (!self) {
        co_return;
    }
    setBusy(false);
}

std::optional<std::string> AppModel::takeAnswer(ReportResult outcome) {
    if (auto *report = std::get_if<EngineReport>(&outcome)) {
        editSnapshot([&](Snapshot &s) {
            s.report = std::move(*report);
            s.engineError.reset();
        });
        return std::nullopt;
    }
    return std::move(std::get<EngineFailure>(outcome).message);
}

void AppModel::markDoneIfFinished() {
    if (Flow::stage(snapshot_) == SetupStage::done) {
        switchOnLaunchAtLogin();
    }
}

void AppModel::switchOnLaunchAtLogin() {
    try {
        c_->login->setEnabled(true);
    } catch (...) {
        // The real state is read back below.
    }
    assignLaunchAtLogin(c_->login->isEnabled());
}

QCoro::Task<> AppModel::checkForUpdate() {
    if (!c_->updates) {
        co_return;
    }
    QPointer<AppModel> self(this);
    std::optional<QString> version = co_await c_->updates->newerVersion(appVersion_);
    if (!self) {
        co_return;
    }
    // Nothing found leaves an announced version in place.
    if (version) {
        setAvailableUpdate(std::move(version));
    }
}

} // namespace tessaron
