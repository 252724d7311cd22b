// AI-search timing and setup-stage reporting, run every second and after every status run.
#include <chrono>

#include "model/app_model.h"
#include "model/app_model_parts.h"

namespace tessaron {

namespace {

std::chrono::system_clock::time_point timePoint(Timestamp secondsSince1970) {
    const auto ms = std::chrono::milliseconds(static_cast<std::int64_t>(secondsSince1970 * 1000.0));
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(ms));
}

} // namespace

void AppModel::noteAISearch(Timestamp now) {
    // The plain stage: a forced setup view plays no part here.
    if (Flow::stage(snapshot_) == SetupStage::connectAI) {
        if (!snapshot_.aiSearchSince) {
            editSnapshot([&](Snapshot &s) { s.aiSearchSince = now; });
        }
        if (Flow::aiSearchGaveUp(snapshot_.aiSearchSince, now)) {
            editSnapshot([](Snapshot &s) { s.aiSkipped = true; });
        }
    } else if (snapshot_.aiSearchSince) {
        editSnapshot([](Snapshot &s) { s.aiSearchSince.reset(); });
    }
    reportStage();
}

void AppModel::reportStage() {
    if (!c_->setupTelemetry || !snapshot_.report) {
        return;
    }
    const SetupStage stage = Flow::stage(snapshot_);
    if (stage == SetupStage::checking) {
        return;
    }
    if (!sentStages_) {
        // The first stage seen decides for the whole process: a process that starts complete, or about
        // to run its quiet setup update, reports nothing at all.
        sentStages_.emplace();
        if (stage == SetupStage::done || Flow::needsQuietUpdate(snapshot_)) {
            stageReportingOff_ = true;
            return;
        }
    }
    if (stageReportingOff_ || sentStages_->contains(stage)) {
        return;
    }
    sentStages_->insert(stage);
    const SetupTelemetry &telemetry = *c_->setupTelemetry;
    // Without consent the stage still counts as reported.
    if (!telemetry.telemetryOn()) {
        return;
    }
    telemetry.track(SetupTelemetry::request(stage, Flow::aiDetected(*snapshot_.report), snapshot_.aiSkipped,
                                            appVersion_, LaunchPing::appID(c_->defaults), timePoint(now()),
                                            c_->platform.systemFacts.osMajor(), LaunchPing::newInsertID()));
}

} // namespace tessaron
