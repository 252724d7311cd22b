#include "services/linux/a11y_bus_status.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace tessaron {

namespace {

const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr std::chrono::milliseconds freshReadLimit{800};
// The model reads every second; one background read per second is enough to follow it.
constexpr qint64 refreshEveryMs = 900;

QDBusMessage getAddressCall() {
    return QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.Bus"),
                                          QStringLiteral("GetAddress"));
}

QDBusMessage isEnabledCall() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    call << statusInterface << QStringLiteral("IsEnabled");
    return call;
}

bool isEnabledFrom(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QString addressFrom(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toString();
}

bool onMainThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Asks the bus now, waiting at most freshReadLimit for each of the two answers.
bool readNow() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const int limit = int(freshReadLimit.count());
    const bool enabled = isEnabledFrom(bus.call(isEnabledCall(), QDBus::Block, limit));
    return enabled && !addressFrom(bus.call(getAddressCall(), QDBus::Block, limit)).isEmpty();
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

QString A11yBus::address(std::chrono::milliseconds timeout) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    return addressFrom(bus.call(getAddressCall(), QDBus::Block, int(timeout.count())));
}

QStringList A11yBus::settingsCommand(const QStringList &desktops,
                                     const std::function<QString(const QString &)> &findProgram) {
    struct Known {
        const char *desktop;
        const char *program;
        QStringList args;
    };
    const Known known[] = {
        {"GNOME", "gnome-control-center", {"universal-access"}},
        {"Unity", "gnome-control-center", {"universal-access"}},
        {"KDE", "systemsettings", {"kcm_access"}},
        {"XFCE", "xfce4-accessibility-settings", {}},
        {"MATE", "mate-at-properties", {}},
        {"X-Cinnamon", "cinnamon-settings", {"universal-access"}},
        {"Budgie", "gnome-control-center", {"universal-access"}},
    };
    for (const QString &desktop : desktops) {
        for (const Known &k : known) {
            if (desktop.compare(QLatin1String(k.desktop), Qt::CaseInsensitive) != 0)
                continue;
            const QString program = findProgram(QString::fromLatin1(k.program));
            if (!program.isEmpty())
                return QStringList{program} + k.args;
        }
    }
    return {};
}

A11yBusGate::A11yBusGate() {
    // Lives on the main thread, whose event loop delivers the replies and the change signal.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        moveToThread(app->thread());
        QMetaObject::invokeMethod(
            this, [this] { startWatching(); }, Qt::QueuedConnection);
    }
}

void A11yBusGate::startWatching() {
    if (watching_)
        return;
    watching_ = true;
    QDBusConnection::sessionBus().connect(service, path, propertiesInterface,
                                          QStringLiteral("PropertiesChanged"), this,
                                          SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    refresh();
}

bool A11yBusGate::granted() const {
    if (!onMainThread())
        return readNow();
    if (!known_.exchange(true)) {
        // The very first answer is read at once: right after start "not known yet" would pass for "not
        // granted", and the launch check would open the setup window over a finished setup.
        granted_.store(readNow());
        lastRefreshMs_.store(nowMs());
        return granted_.load();
    }
    if (!refreshing_.load() && nowMs() - lastRefreshMs_.load() >= refreshEveryMs)
        QMetaObject::invokeMethod(const_cast<A11yBusGate *>(this), "refresh", Qt::QueuedConnection);
    return granted_.load();
}

void A11yBusGate::refresh() {
    if (refreshing_.exchange(true))
        return;
    lastRefreshMs_.store(nowMs());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        granted_.store(false);
        refreshing_.store(false);
        return;
    }
    // Both answers are needed: the launcher may say "enabled" for a bus that cannot be reached.
    auto *enabled =
        new QDBusPendingCallWatcher(bus.asyncCall(isEnabledCall(), int(freshReadLimit.count())), this);
    connect(enabled, &QDBusPendingCallWatcher::finished, this, [this, bus](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!isEnabledFrom(w->reply())) {
            granted_.store(false);
            known_.store(true);
            refreshing_.store(false);
            return;
        }
        auto *address =
            new QDBusPendingCallWatcher(bus.asyncCall(getAddressCall(), int(freshReadLimit.count())), this);
        connect(address, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *a) {
            a->deleteLater();
            granted_.store(!addressFrom(a->reply()).isEmpty());
            known_.store(true);
            refreshing_.store(false);
        });
    });
}

void A11yBusGate::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                      const QStringList &invalidated) {
    if (interface != statusInterface)
        return;
    if (changed.contains(QStringLiteral("IsEnabled")) || invalidated.contains(QStringLiteral("IsEnabled"))) {
        // The signal says only what changed; a fresh read also covers the bus address.
        lastRefreshMs_.store(0);
        refresh();
    }
}

void A11yBusGate::requestAndOpenSettings() {
    QDBusMessage set =
        QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Set"));
    set << statusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(set);
    const QStringList command =
        A11yBus::settingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts),
                                 [](const QString &name) { return QStandardPaths::findExecutable(name); });
    if (!command.isEmpty())
        QProcess::startDetached(command.first(), command.mid(1));
}

std::shared_ptr<AccessibilityGate> AccessibilityGate::system() {
    static const std::shared_ptr<AccessibilityGate> gate = std::make_shared<A11yBusGate>();
    return gate;
}

} // namespace tessaron
