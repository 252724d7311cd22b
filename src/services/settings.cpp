#include "services/settings.h"

#include <QtGlobal>

namespace tessaron::Settings {

QString telemetryOrigin() {
    QString origin = qEnvironmentVariable(telemetryOriginEnv);
    if (origin.isEmpty())
        origin = QString::fromLatin1(telemetryOriginDefault);
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

QUrl releasesURL() {
    QString url = qEnvironmentVariable(releasesUrlEnv);
    if (url.isEmpty())
        url = QString::fromLatin1(releasesUrlDefault);
    return QUrl(url);
}

} // namespace tessaron::Settings
