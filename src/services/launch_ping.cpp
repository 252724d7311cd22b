#include "services/launch_ping.h"

#include "services/http_client.h"
#include "services/settings.h"
#include "services/system_facts.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace tessaron {
namespace {

constexpr int idLength = 16;

bool isValidID(const QString &id) {
    return id.size() == idLength && std::all_of(id.begin(), id.end(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                      (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
           });
}

QString newID() {
    static constexpr char digits[] = "0123456789abcdef";
    QString id;
    id.reserve(idLength);
    for (int i = 0; i < idLength; ++i)
        id += QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]);
    return id;
}

QCoro::Task<void> sendImage(QUrl url, std::chrono::milliseconds timeout) {
    HttpRequest request;
    request.url = url.toEncoded().toStdString();
    request.timeout = timeout;
    request.reloadIgnoringCache = true;
    co_await HttpClient::send(std::move(request));
}

QCoro::Task<void> sendEvent(HttpRequest request, std::chrono::milliseconds timeout) {
    request.timeout = std::min(request.timeout, timeout);
    co_await HttpClient::send(std::move(request));
}

struct EventInputs {
    bool telemetryOn = false;
    int osMajor = 0;
};

// The preferences file, the config file and os-release are read on a worker thread. (These helpers are
// plain functions because lambdas inside a coroutine must not capture its parameters.)
QFuture<QString> appIDInBackground(const Preferences &defaults) {
    return QtConcurrent::run([defaults] { return LaunchPing::appID(defaults); });
}

QFuture<EventInputs> eventInputsInBackground(const LaunchPing::TelemetryOn &consent) {
    return QtConcurrent::run([consent] {
        EventInputs in;
        in.telemetryOn = consent && consent();
        if (in.telemetryOn)
            in.osMajor = SystemFacts::osMajor();
        return in;
    });
}

// The body of ping(). Takes the record by value so that the operation owns what it calls.
QCoro::Task<void> pingWith(LaunchPing self, QString version, Preferences defaults) {
    QString id = co_await appIDInBackground(defaults);

    try {
        co_await self.send(LaunchPing::url(version, id));
    } catch (...) {
        // A failed image request is no concern of the app.
    }

    if (!self.track)
        co_return;
    EventInputs inputs = co_await eventInputsInBackground(self.telemetryOn);
    if (!inputs.telemetryOn)
        co_return;

    try {
        co_await self.track(LaunchPing::trackRequest(version, id, std::chrono::system_clock::now(),
                                                     inputs.osMajor, LaunchPing::newInsertID()));
    } catch (...) {
    }
}

} // namespace

LaunchPing::LaunchPing(Send send, Track track, TelemetryOn telemetryOn)
    : send(std::move(send)), track(std::move(track)), telemetryOn(std::move(telemetryOn)) {}

LaunchPing::TelemetryOn LaunchPing::defaultTelemetryOn() {
    return [] { return telemetryEnabled(QProcessEnvironment::systemEnvironment(), SystemFacts::home()); };
}

bool LaunchPing::telemetryEnabled(const QProcessEnvironment &environment, const QString &home) {
    const QString variable = QLatin1String(Settings::telemetryEnv);
    if (environment.contains(variable) &&
        Telemetry::environmentSwitchesOff(environment.value(variable).toUtf8().toStdString()))
        return false;

    QFile config(QDir(home).filePath(QLatin1String(Settings::homeFolder) + QLatin1Char('/') +
                                     QLatin1String(Settings::configFile)));
    if (!config.open(QIODevice::ReadOnly))
        return true;
    return !Telemetry::configSwitchesOff(config.readAll().toStdString());
}

QString LaunchPing::appID(Preferences defaults) {
    return defaults.updateString(QLatin1String(Settings::launchPingIDKey),
                                 [](const std::optional<QString> &stored) {
                                     return stored && isValidID(*stored) ? *stored : newID();
                                 });
}

QUrl LaunchPing::url(const QString &version, const QString &id) {
    std::string url = Telemetry::imageURL(Settings::telemetryOrigin().toStdString(), version.toStdString(),
                                          id.toStdString());
    return QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
}

HttpRequest LaunchPing::trackRequest(const QString &version, const QString &id,
                                     std::chrono::system_clock::time_point now, int osMajor,
                                     const QString &insertID) {
    Telemetry::EventFacts facts{version.toStdString(), id.toStdString(), now, osMajor,
                                insertID.toStdString()};
    return Telemetry::appLaunchedRequest(trackURL().toStdString(), facts);
}

QCoro::Task<void> LaunchPing::ping(QString version, Preferences defaults) const {
    return pingWith(*this, std::move(version), std::move(defaults));
}

LaunchPing LaunchPing::live(std::chrono::milliseconds timeout) {
    return LaunchPing([timeout](QUrl url) { return sendImage(std::move(url), timeout); },
                      [timeout](HttpRequest request) { return sendEvent(std::move(request), timeout); });
}

QString LaunchPing::trackURL() {
    return Settings::telemetryOrigin() + QLatin1String(Telemetry::trackPath);
}

QString LaunchPing::newInsertID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace tessaron
