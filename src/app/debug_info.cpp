#include "app/debug_info.h"

#include "app/app_delegate.h"
#include "services/cli_engine.h"
#include "services/launch_ping.h"
#include "services/linux/a11y_bus_status.h"
#include "services/linux/desktop_figma_app.h"
#include "services/linux/renderer_accessibility.h"
#include "services/open_route.h"
#include "services/preferences.h"
#include "services/settings.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtGlobal>

#include "version.h"
#include <chrono>
#include <sstream>

namespace tessaron::DebugInfo {

namespace {

using namespace std::chrono_literals;
constexpr int busLimitMs = 2000;

std::string str(const QString &s) {
    return s.toStdString();
}

// The first line the engine prints for --version, or why there is none.
std::string engineVersion(const std::filesystem::path &engine) {
    const QString program = QString::fromStdString(engine.string());
    if (!QFileInfo(program).isExecutable())
        return "(not found)";
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, {QStringLiteral("--version")});
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return "(did not answer within 5 s)";
    }
    const QString out =
        QString::fromUtf8(p.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), 0, 0);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || out.isEmpty())
        return "(failed: exit status " + std::to_string(p.exitCode()) + ")";
    return str(out);
}

// Whether a session bus can be reached without D-Bus falling back to autolaunch (which wants an X display).
bool sessionBusConfigured() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

std::string trayHost(const QDBusConnection &bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher")
        << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, busLimitMs);
    if (!reply.isValid())
        return "no StatusNotifier watcher on the session bus (an X11 system tray is not checked here)";
    return reply.value().variant().toBool() ? "found (StatusNotifier host registered)"
                                            : "StatusNotifier watcher without a host";
}

std::string accessibility(const QDBusConnection &bus) {
    const QString address = A11yBus::address(std::chrono::milliseconds(busLimitMs));
    if (address.isEmpty())
        return "not found (no org.a11y.Bus on the session bus)";
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, busLimitMs);
    const std::string enabled = !reply.isValid()                   ? "unknown"
                                : reply.value().variant().toBool() ? "on"
                                                                   : "off";
    return "found at " + str(address) + ", switched " + enabled;
}

std::string figmaClient() {
    const QStringList ids = DesktopFigmaApp::entryIdsFromEnvironment();
    DesktopFigmaApp app(ids);
    const auto entry = app.entry();
    if (!entry)
        return "not found (looked for " + str(ids.join(QStringLiteral(", "))) + ")";
    const auto process = app.process();
    // Which routes into its "Plugins" menu can work: a Chromium-based client shows its page (web menu,
    // quick actions) only when started with renderer accessibility.
    const bool chromium = RendererAccessibility::isChromiumBased(*entry);
    std::string kind = chromium
                           ? ", Chromium-based (routes: menu bar, hidden menu bar, web menu, quick actions)"
                           : ", routes: menu bar, hidden menu bar";
    if (process && chromium)
        kind += process->hiddenUntilRestart ? ", started without renderer accessibility "
                                              "(restart it from Tessaron)"
                                            : ", started with renderer accessibility";
    // The route kept from the last open in this client, by its program's file name (a launcher's link
    // leads to it while the client is not running).
    const QString executable = process
                                   ? process->executableName
                                   : QFileInfo(QFileInfo(entry->program()).canonicalFilePath()).fileName();
    const std::optional<QString> kept =
        executable.isEmpty() ? std::nullopt
                             : Preferences::standard().stringValue(routePreferenceKey(executable));
    const std::optional<OpenRoute> route = kept ? routeFromId(*kept) : std::nullopt;
    kind += ", plugin last opened through: " + (route ? str(routeName(*route)) : std::string("not yet"));
    return str(entry->path) + ", program " + str(entry->program()) +
           (process ? ", running (pid " + std::to_string(process->pid) + ")" : ", not running") + kind;
}

} // namespace

std::string text(const std::filesystem::path &appBinary) {
    std::ostringstream out;
    out << "Tessaron " << TESSARON_VERSION << "\n";
    out << "Qt " << qVersion() << " (built with " << QT_VERSION_STR << ")\n";

    const std::filesystem::path resources = CLIEngine::resourceDirectory(appBinary);
    const bool override_ = !qEnvironmentVariableIsEmpty(Settings::cliEnv);
    // The rule of CLIEngine::bundled(), for the binary given rather than this process's.
    const std::filesystem::path engine =
        override_ ? std::filesystem::path(qEnvironmentVariable(Settings::cliEnv).toStdString())
                  : resources / "bin" / "tessaron";
    out << "application: " << appBinary.string() << "\n";
    out << "resource dir: " << resources.string() << "\n";
    out << "engine: " << engine.string() << (override_ ? " (from TESSARON_CLI)" : " (in the resource dir)")
        << "\n";
    out << "engine version: " << engineVersion(engine) << "\n";
    const bool pluginFiles = std::filesystem::exists(resources / "plugin" / "manifest.json");
    out << "plugin files: " << (resources / "plugin").string() << (pluginFiles ? "" : " (missing)") << "\n";
    out << "socket: " << str(AppDelegate::socketPath()) << "\n";
    out << "preferences: "
        << str(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
               QLatin1String(Settings::preferencesName) + QLatin1Char('/') +
               QLatin1String(Settings::preferencesName) + QStringLiteral(".conf"))
        << "\n";
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    out << "telemetry: " << (LaunchPing::telemetryEnabled(env, QDir::homePath()) ? "on" : "off") << "\n";

    out << "environment:\n";
    for (const char *name : {Settings::socketEnv, Settings::cliEnv, Settings::telemetryEnv,
                             Settings::telemetryOriginEnv, Settings::releasesUrlEnv, Settings::figmaAppEnv,
                             "QT_LOGGING_RULES", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                             "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const QString key = QLatin1String(name);
        out << "  " << name << (env.contains(key) ? "=" + str(env.value(key)) : std::string(" (not set)"))
            << "\n";
    }

    if (!sessionBusConfigured()) {
        out << "session bus: not found\ntray host: unknown (no session bus)\n"
            << "accessibility bus: unknown (no session bus)\n";
    } else {
        QDBusConnection bus = QDBusConnection::sessionBus();
        out << "session bus: " << (bus.isConnected() ? "connected" : "could not connect") << "\n";
        out << "tray host: " << (bus.isConnected() ? trayHost(bus) : "unknown") << "\n";
        out << "accessibility bus: " << (bus.isConnected() ? accessibility(bus) : "unknown") << "\n";
    }
    out << "Figma client: " << figmaClient() << "\n";
    return out.str();
}

} // namespace tessaron::DebugInfo
