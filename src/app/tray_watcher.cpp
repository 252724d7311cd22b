#include "app/tray_watcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>
#include <QTimer>

namespace tessaron {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

TrayWatcher::TrayWatcher(std::function<bool()> available, QObject *parent)
    : QObject(parent), ask_(std::move(available)) {
    if (!ask_)
        ask_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    available_ = ask_();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    watcher_ = new QDBusServiceWatcher(
        watcherService, bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    // The toolkit reads the bus itself: ask it once the change has settled.
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        watchHosts();
        QTimer::singleShot(500, this, &TrayWatcher::recheck);
    });
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { QTimer::singleShot(100, this, &TrayWatcher::recheck); });
    watchHosts();
}

bool TrayWatcher::statusNotifierPresent() {
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(watcherService).value();
}

void TrayWatcher::watchHosts() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(watcherService, watcherPath, watcherService, QLatin1String(signal), this,
                    SLOT(recheck()));
}

void TrayWatcher::recheck() {
    const bool now = ask_();
    if (now == available_)
        return;
    available_ = now;
    emit availabilityChanged(now);
}

} // namespace tessaron
