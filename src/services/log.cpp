#include "services/log.h"

namespace tessaron {

// Below critical, so nothing is printed until a rule turns a category on.
Q_LOGGING_CATEGORY(logEngine, "tessaron.engine", QtCriticalMsg)
Q_LOGGING_CATEGORY(logSocket, "tessaron.socket", QtCriticalMsg)
Q_LOGGING_CATEGORY(logAccessibility, "tessaron.accessibility", QtCriticalMsg)
Q_LOGGING_CATEGORY(logNetwork, "tessaron.network", QtCriticalMsg)
Q_LOGGING_CATEGORY(logPreferences, "tessaron.preferences", QtCriticalMsg)

void Log::enableAll() {
    QLoggingCategory::setFilterRules(QStringLiteral("tessaron.*=true"));
}

} // namespace tessaron
