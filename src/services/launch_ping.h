#pragma once

#include "core/http_request.h"
#include "core/telemetry.h"
#include "services/preferences.h"

#include <chrono>
#include <functional>

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace tessaron {

// The launch ping: an image request on every launch and, while telemetry is on, an "app_launched"
// event. Also home of the telemetry consent rule and the anonymous installation identifier.
struct LaunchPing {
    // Performs the image request; failures are swallowed. Callable from any thread.
    using Send = std::function<QCoro::Task<void>(QUrl)>;
    // Performs a prepared event request; failures are swallowed. Callable from any thread.
    using Track = std::function<QCoro::Task<void>(HttpRequest)>;
    // The consent rule, asked afresh each time. Callable from any thread.
    using TelemetryOn = std::function<bool()>;

    Send send;
    // Empty: no event is ever sent.
    Track track;
    TelemetryOn telemetryOn;

    explicit LaunchPing(Send send, Track track = {}, TelemetryOn telemetryOn = defaultTelemetryOn());

    // The consent rule over the process environment and the user's home, both read on every call.
    static TelemetryOn defaultTelemetryOn();

    // Off when TESSARON_TELEMETRY says "0", "false", "off" or "no" (blanks and tabs around it and
    // letter case ignored); otherwise off only when <home>/.tessaron/config.json is a JSON object whose
    // "telemetry" is the boolean false. Reads the file on every call.
    static bool telemetryEnabled(const QProcessEnvironment &environment, const QString &home);

    // The installation identifier under "launchPingID": 16 characters 0-9a-f. A missing or invalid
    // value is replaced by a new random one, which is then stable, also when threads ask at once.
    static QString appID(Preferences defaults);

    // <telemetry origin>/p.gif?v=app-<version>&i=<id>, values percent-encoded.
    static QUrl url(const QString &version, const QString &id);

    // The "app_launched" event request: POST to trackURL() with a JSON body.
    static HttpRequest trackRequest(const QString &version, const QString &id,
                                    std::chrono::system_clock::time_point now, int osMajor,
                                    const QString &insertID);

    // One launch: the image request always, then the event when `track` is set and telemetry is on.
    // Never fails and reports nothing. The record is copied into the operation, so it may outlive this.
    QCoro::Task<void> ping(QString version, Preferences defaults) const;

    // The instance the app uses: requests through the shared HTTP client (HttpClient), the image
    // request bypassing any cache, replies and errors discarded. `timeout` bounds each request
    // (15 seconds; tests pass less).
    static LaunchPing live(std::chrono::milliseconds timeout = Telemetry::requestTimeout);

    // <telemetry origin>/mp/track.
    static QString trackURL();

    // A new random UUID, 36 characters, lower case: the "$insert_id" of an event.
    static QString newInsertID();
};

} // namespace tessaron
