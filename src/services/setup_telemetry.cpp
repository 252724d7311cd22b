#include "services/setup_telemetry.h"

#include "services/http_client.h"

#include <algorithm>

namespace tessaron {

SetupTelemetry::SetupTelemetry(Track track, LaunchPing::TelemetryOn telemetryOn)
    : track(std::move(track)), telemetryOn(std::move(telemetryOn)) {}

HttpRequest SetupTelemetry::request(SetupStage stage, bool aiFound, bool aiSkipped, const QString &version,
                                    const QString &id, std::chrono::system_clock::time_point now, int osMajor,
                                    const QString &insertID) {
    Telemetry::EventFacts facts{version.toStdString(), id.toStdString(), now, osMajor,
                                insertID.toStdString()};
    return Telemetry::setupStageRequest(LaunchPing::trackURL().toStdString(), stage.telemetryName(), aiFound,
                                        aiSkipped, facts);
}

SetupTelemetry SetupTelemetry::live(std::chrono::milliseconds timeout) {
    return SetupTelemetry([timeout](HttpRequest request) {
        request.timeout = std::min(request.timeout, timeout);
        // Runs on the network thread; the reply and any error are dropped with the future.
        HttpClient::perform(std::move(request));
    });
}

} // namespace tessaron
