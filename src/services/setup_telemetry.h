#pragma once

#include "core/http_request.h"
#include "core/snapshot.h"
#include "core/telemetry.h"
#include "services/launch_ping.h"

#include <chrono>
#include <functional>
#include <string_view>

#include <QString>

namespace tessaron {

// Setup-stage events. Deciding when a stage is reported is the model's job; this builds and sends.
struct SetupTelemetry {
    // Hands a request to the network and returns at once; failures are discarded. Any thread.
    using Track = std::function<void(HttpRequest)>;

    Track track;
    LaunchPing::TelemetryOn telemetryOn;

    explicit SetupTelemetry(Track track,
                            LaunchPing::TelemetryOn telemetryOn = LaunchPing::defaultTelemetryOn());

    // The "setup_stage" event request (POST to LaunchPing::trackURL()), "stage" being the stage's
    // telemetry name. Pure apart from reading the telemetry origin; does not look at the consent rule.
    static HttpRequest request(SetupStage stage, bool aiFound, bool aiSkipped, const QString &version,
                               const QString &id, std::chrono::system_clock::time_point now, int osMajor,
                               const QString &insertID);

    // The instance the app uses: each request runs detached on the shared HTTP client. `timeout` caps the
    // request's own time-out (tests pass less).
    static SetupTelemetry live(std::chrono::milliseconds timeout = Telemetry::requestTimeout);
};

} // namespace tessaron
