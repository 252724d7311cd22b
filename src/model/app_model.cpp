#include "model/app_model.h"

#include <limits>
#include <utility>

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include "model/app_model_parts.h"
#include "services/settings.h"
#include "services/system_facts.h"
#include "version.h"

namespace tessaron {

namespace {

QString qs(const std::string &text) {
    return QString::fromStdString(text);
}

void fillInLiveFacts(SystemFactsSource &facts) {
    const SystemFactsSource live = SystemFactsSource::live();
    if (!facts.home)
        facts.home = live.home;
    if (!facts.userName)
        facts.userName = live.userName;
    if (!facts.hostName)
        facts.hostName = live.hostName;
    if (!facts.osVersionText)
        facts.osVersionText = live.osVersionText;
    if (!facts.osMajor)
        facts.osMajor = live.osMajor;
    if (!facts.preferredLanguages)
        facts.preferredLanguages = live.preferredLanguages;
}

Timestamp wallClock() {
    return static_cast<Timestamp>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

SystemFactsSource SystemFactsSource::live() {
    return {SystemFacts::home,          SystemFacts::userName, SystemFacts::hostName,
            SystemFacts::osVersionText, SystemFacts::osMajor,  SystemFacts::preferredLanguages};
}

AppModel::AppModel(std::unique_ptr<Engine> engine, PluginOpener opener, std::shared_ptr<LoginItem> login,
                   Preferences defaults, std::optional<UpdateChecker> updates,
                   std::optional<LaunchPing> launchPing, std::optional<SetupTelemetry> setupTelemetry,
                   AppModelPlatform platform, QString appVersion, QObject *parent)
    : QObject(parent),
      c_(std::make_unique<Collaborators>(Collaborators{
          std::move(engine), std::move(opener), std::move(login), std::move(defaults), std::move(updates),
          std::move(launchPing), std::move(setupTelemetry), std::move(platform)})),
      appVersion_(std::move(appVersion)) {
    if (!c_->platform.now) {
        c_->platform.now = wallClock;
    }
    fillInLiveFacts(c_->platform.systemFacts);
    snapshot_.accessSkipped = c_->defaults.boolValue(QLatin1String(Settings::accessSkippedKey));
    snapshot_.pluginSeen = c_->defaults.boolValue(QLatin1String(Settings::pluginSeenKey));
    snapshot_.openSkipped = c_->defaults.boolValue(QLatin1String(Settings::openSkippedKey));
    snapshot_.firstCallSeen = c_->defaults.boolValue(QLatin1String(Settings::firstCallSeenKey));
    launchAtLogin_ = c_->login->isEnabled();
}

AppModel::~AppModel() = default;

QString AppModel::defaultAppVersion() {
    return QStringLiteral(TESSARON_VERSION);
}

// ---- Observable properties.

void AppModel::setNotice(std::optional<QString> notice) {
    notice_ = std::move(notice);
    emit changed();
}

void AppModel::setShowAccessGuide(bool show) {
    showAccessGuide_ = show;
    emit changed();
}

void AppModel::setForceSetupView(bool force) {
    forceSetupView_ = force;
    emit changed();
}

void AppModel::setDiagnosticsCopied(bool copied) {
    diagnosticsCopied_ = copied;
    emit changed();
}

void AppModel::setBusy(bool busy) {
    busy_ = busy;
    emit changed();
}

void AppModel::setAvailableUpdate(std::optional<QString> version) {
    availableUpdate_ = std::move(version);
    emit changed();
}

void AppModel::assignLaunchAtLogin(bool on) {
    launchAtLogin_ = on;
    emit changed();
}

void AppModel::editSnapshot(const std::function<void(Snapshot &)> &edit) {
    edit(snapshot_);
    emit changed();
}

void AppModel::remember(const char *key) {
    c_->defaults.setBool(QLatin1String(key), true);
}

Timestamp AppModel::now() const {
    return c_->platform.now();
}

// ---- Derived values.

SetupStage AppModel::stage() const {
    if (forceSetupView_ && snapshot_.report) {
        return SetupStage::addToFigma;
    }
    return Flow::stage(snapshot_);
}

std::vector<HealthItem> AppModel::health() const {
    return Flow::health(snapshot_);
}

std::vector<ConnState> AppModel::connection() const {
    return Flow::connection(snapshot_);
}

MenuStatus AppModel::status() const {
    return Flow::menuStatus(snapshot_);
}

std::optional<QString> AppModel::currentFile() const {
    if (!snapshot_.report || !snapshot_.report->currentFile) {
        return std::nullopt;
    }
    return qs(*snapshot_.report->currentFile);
}

std::int64_t AppModel::aiSessions() const {
    if (!snapshot_.report) {
        return 0;
    }
    // The counts come from the engine's output; a sum that would overflow stops at the largest value.
    std::int64_t sum = 0;
    for (const OpenFile &file : snapshot_.report->openFiles) {
        if (__builtin_add_overflow(sum, file.aiSessions, &sum)) {
            sum = file.aiSessions > 0 ? std::numeric_limits<std::int64_t>::max()
                                      : std::numeric_limits<std::int64_t>::min();
        }
    }
    return sum;
}

std::optional<QString> AppModel::engineMessage() const {
    if (!snapshot_.engineError) {
        return std::nullopt;
    }
    return qs(*snapshot_.engineError);
}

// ---- Lifecycle.

void AppModel::start() {
    launchRefresh();
    if (c_->launchPing) {
        c_->launchPing->ping(appVersion_, c_->defaults);
    }
    if (c_->updates) {
        checkForUpdate();
        updateTimer_ = new QTimer(this);
        updateTimer_->setInterval(86400 * 1000);
        // The timer is the model's child: a model that is gone gets no more firings.
        connect(updateTimer_, &QTimer::timeout, this, [this] { checkForUpdate(); });
        updateTimer_->start();
    }
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] { onTick(); });
    timer_->start();
}

void AppModel::onTick() {
    ++tick_;
    updateLocalFacts();
    noteAISearch(now());
    const std::int64_t period = stage() == SetupStage::done ? 15 : 3;
    if (tick_ % period != 0) {
        return;
    }
    // A slow engine must not pile up runs: while the last status run is still under way the tick
    // starts none (explicit refreshes, setup runs and the doctor run go ahead as asked).
    if (busy_ || statusRunsInFlight_ > 0) {
        return;
    }
    refresh();
}

void AppModel::updateLocalFacts() {
    const bool trusted = c_->platform.accessibility->granted();
    const std::optional<FigmaProcess> figma = c_->platform.figma->process();
    const bool running = figma.has_value();
    if (snapshot_.accessGranted != trusted) {
        editSnapshot([&](Snapshot &s) { s.accessGranted = trusted; });
    }
    if (snapshot_.figmaRunning != running) {
        editSnapshot([&](Snapshot &s) { s.figmaRunning = running; });
    }
    if (!trusted) {
        accessSeenOnAt_.reset();
    } else if (!accessSeenOnAt_ && accessRead_ && !accessWasOn_) {
        accessSeenOnAt_ = now();
    }
    accessRead_ = true;
    accessWasOn_ = trusted;
    // A process that started before the switch went on never joined the accessibility tree; one started
    // without the renderer switch shows its window to it only after a restart from here.
    RestartReason reason = RestartReason::none;
    if (figma && trusted) {
        if (accessSeenOnAt_ && figma->startedAt > 0 && figma->startedAt < *accessSeenOnAt_)
            reason = RestartReason::startedBeforeSwitch;
        else if (figma->hiddenUntilRestart)
            reason = RestartReason::startedHidden;
    }
    if (reason != restartReason_) {
        restartReason_ = reason;
        emit changed();
    }
}

} // namespace tessaron
