#include "services/linux/a11y_bus_status.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "services/log.h"

#include <utility>

namespace tessaron {

namespace {

const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr std::chrono::milliseconds freshReadLimit{800};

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

// A launcher that does not answer is a fault worth a line; a switch that is off is the user's choice.
void logUnanswered(const QDBusMessage &reply) {
    if (reply.type() == QDBusMessage::ErrorMessage)
        qCWarning(logAccessibility).noquote() << "accessibility bus not reachable:" << reply.errorName();
}

bool isEnabledFrom(const QDBusMessage &reply) {
    logUnanswered(reply);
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

// Asks the bus now, waiting at most freshReadLimit for each of the two answers.
bool readNow() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(logAccessibility) << "accessibility bus not reachable: no session bus";
        return false;
    }
    const int limit = int(freshReadLimit.count());
    const bool enabled = isEnabledFrom(bus.call(isEnabledCall(), QDBus::Block, limit));
    return enabled && !addressFrom(bus.call(getAddressCall(), QDBus::Block, limit)).isEmpty();
}

bool onMainThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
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
    // A launcher that starts or stops changes the answer without a property signal.
    auto *launcher = new QDBusServiceWatcher(service, QDBusConnection::sessionBus(),
                                             QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(launcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &A11yBusGate::refresh);
    refresh();
}

bool A11yBusGate::granted() const {
    if (!onMainThread())
        return readNow();
    if (!known_.exchange(true)) {
        // Asked before the first background read came back, "not known yet" would pass for "not
        // granted", and the launch check would open the setup window over a finished setup.
        granted_.store(readNow());
    }
    return granted_.load();
}

void A11yBusGate::refresh() {
    if (refreshing_) {
        // The answer in flight may predate the change: read once more when it arrives.
        again_ = true;
        return;
    }
    refreshing_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(logAccessibility) << "accessibility bus not reachable: no session bus";
        finishRefresh(false);
        return;
    }
    // Both answers are needed: the launcher may say "enabled" for a bus that cannot be reached.
    auto *enabled =
        new QDBusPendingCallWatcher(bus.asyncCall(isEnabledCall(), int(freshReadLimit.count())), this);
    connect(enabled, &QDBusPendingCallWatcher::finished, this, [this, bus](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!isEnabledFrom(w->reply())) {
            finishRefresh(false);
            return;
        }
        auto *address =
            new QDBusPendingCallWatcher(bus.asyncCall(getAddressCall(), int(freshReadLimit.count())), this);
        connect(address, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *a) {
            a->deleteLater();
            finishRefresh(!addressFrom(a->reply()).isEmpty());
        });
    });
}

void A11yBusGate::finishRefresh(bool granted) {
    if (granted != granted_.load() || !known_.load())
        qCInfo(logAccessibility) << "accessibility bus" << (granted ? "on" : "off or not reachable");
    granted_.store(granted);
    known_.store(true);
    refreshing_ = false;
    if (std::exchange(again_, false))
        refresh();
}

void A11yBusGate::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                      const QStringList &invalidated) {
    if (interface != statusInterface)
        return;
    if (changed.contains(QStringLiteral("IsEnabled")) || invalidated.contains(QStringLiteral("IsEnabled"))) {
        // The signal says only what changed; a fresh read also covers the bus address.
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
