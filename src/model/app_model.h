#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <nlohmann/json_fwd.hpp>

#include "core/flow.h"
#include "core/open_outcome.h"
#include "services/accessibility_gate.h"
#include "services/desktop.h"
#include "services/engine.h"
#include "services/figma_app.h"
#include "services/launch_ping.h"
#include "services/login_item.h"
#include "services/plugin_opener.h"
#include "services/preferences.h"
#include "services/setup_telemetry.h"
#include "services/update_checker.h"

class QTimer;

namespace tessaron {

// Where the model reads facts about the machine. A reading left empty is the live one.
struct SystemFactsSource {
    std::function<QString()> home;
    std::function<QString()> userName;
    std::function<QString()> hostName;
    std::function<QString()> osVersionText;
    std::function<int()> osMajor;
    std::function<std::vector<std::string>()> preferredLanguages;

    // Every reading from the running system.
    static SystemFactsSource live();
};

// What the model needs of the machine beyond its eight collaborators. Tests hand in fakes; a preview
// model gets inert ones.
struct AppModelPlatform {
    std::shared_ptr<Desktop> desktop;
    // Whether Figma is installed and running, and launching it.
    std::shared_ptr<FigmaApp> figma;
    // The accessibility permission: read every tick, requested by two actions.
    std::shared_ptr<AccessibilityGate> accessibility;
    // Home, user, host, OS version and preferred languages, read when they are needed.
    SystemFactsSource systemFacts;
    // Seconds since 1970-01-01 UTC. Drives the AI-search patience and the time of telemetry events.
    // Empty: the wall clock.
    std::function<Timestamp()> now;
};

// The web pages the views link to.
enum class WebPage { figmaDownload, claudeCode, codex };

// The one object that holds the application's state. Views read its properties and derived values,
// redraw on changed(), and call its actions. Everything here runs on the main thread: asynchronous
// operations suspend while the engine, the opener or the network work and resume on the main thread.
class AppModel : public QObject {
    Q_OBJECT

  public:
    AppModel(std::unique_ptr<Engine> engine, PluginOpener opener, std::shared_ptr<LoginItem> login,
             Preferences defaults, std::optional<UpdateChecker> updates, std::optional<LaunchPing> launchPing,
             std::optional<SetupTelemetry> setupTelemetry, AppModelPlatform platform,
             QString appVersion = defaultAppVersion(), QObject *parent = nullptr);
    ~AppModel() override;

    AppModel(const AppModel &) = delete;
    AppModel &operator=(const AppModel &) = delete;

    // The version compiled into the application.
    static QString defaultAppVersion();

    // A model that shows `snapshot` and has no effect on the system: inert engine, opener, login item,
    // Figma and permission, a preferences store of its own, no online senders. Never started. Pages and
    // the clipboard go to `desktop` when one is given, else nowhere.
    static std::unique_ptr<AppModel> preview(const Snapshot &snapshot,
                                             std::shared_ptr<Desktop> desktop = nullptr);

    // ---- Observable properties: every assignment emits changed(), also when the value is equal.

    const Snapshot &snapshot() const { return snapshot_; }
    // An engine setup run or a plugin-open attempt is in progress.
    bool busy() const { return busy_; }
    // A one-line message for the user; views may clear it.
    const std::optional<QString> &notice() const { return notice_; }
    void setNotice(std::optional<QString> notice);
    bool showAccessGuide() const { return showAccessGuide_; }
    void setShowAccessGuide(bool show);
    // Whether the application starts at login. Switched with the action setLaunchAtLogin, which shows
    // the login item's real state afterwards.
    bool launchAtLogin() const { return launchAtLogin_; }
    bool forceSetupView() const { return forceSetupView_; }
    void setForceSetupView(bool force);
    // The version of a newer release, once one has been found.
    const std::optional<QString> &availableUpdate() const { return availableUpdate_; }
    bool diagnosticsCopied() const { return diagnosticsCopied_; }
    void setDiagnosticsCopied(bool copied);
    // With the accessibility switch on, the running Figma cannot show its menus to the opener until it
    // is restarted once: it started before the switch was seen on, or it was started without what shows
    // its window to the accessibility bus. Renewed every tick and after every open attempt.
    bool figmaRestartAdvised() const { return restartReason_ != RestartReason::none; }

    // ---- Derived values, recomputed from the current state on every read.

    // addToFigma while forceSetupView is on and a report exists; otherwise Flow::stage(snapshot).
    SetupStage stage() const;
    std::vector<HealthItem> health() const;
    std::vector<ConnState> connection() const;
    MenuStatus status() const;
    std::optional<QString> currentFile() const;
    // The AI sessions over every open file of the report.
    std::int64_t aiSessions() const;
    std::optional<QString> engineMessage() const;

    // ---- Lifecycle.

    // Starts the launch refresh, the launch ping, the first update check, the daily update timer and the
    // one-second tick. Called once, right after construction.
    void start();
    // Runs the engine's status command and merges its outcome into the snapshot. Never fails.
    QCoro::Task<> refresh();
    // Ends once the launch refresh is done together with a quiet update it took or found under way (that
    // update's setup run and the refresh after it): what the launch check decides on. Starts no engine run
    // of its own, except the launch refresh itself when start() has not begun it.
    QCoro::Task<> launchSettled();
    // Asks the update checker for a newer release; a found version stays for the rest of the process.
    QCoro::Task<> checkForUpdate();
    // Times the wait for an AI agent and reports a newly reached setup stage.
    void noteAISearch(Timestamp now);

    // ---- Actions.

    // Runs the engine's setup command and takes over its report, then refreshes.
    QCoro::Task<> runSetup(bool quiet);
    QCoro::Task<OpenOutcome> openInFigma();
    // Answers one command-socket request: "open-plugin" (exactly) opens the plugin and yields the
    // outcome's JSON; anything else yields the "unknown-command" object. Call on the main thread.
    QCoro::Task<nlohmann::json> handleCommand(QString cmd);
    // Puts a redacted diagnostics text on the clipboard.
    QCoro::Task<> copyDiagnostics();
    void perform(Fix fix);
    // Lets the user locate the claude or codex program by hand (modal file chooser).
    void chooseAI();
    void continueWithoutAI();
    void skipAccess();
    void requestAccess();
    void finishedAccessGranted();
    void skipOpen();
    void launchFigma();
    // Quits the running Figma and starts it again, so it joins the accessibility tree.
    void restartFigma();
    // What the views and the opener's notice say while figmaRestartAdvised() holds, for its reason.
    QString restartAdvice() const;
    // Switches launch at login and shows the login item's real state afterwards.
    void setLaunchAtLogin(bool on);
    void openUpdatePage();
    // Opens one of the pages the views link to in the browser.
    void openWebPage(WebPage page);
    // Puts the done page's sample request on the clipboard.
    void copyTrySentence();
    // Shows setup again although it is complete.
    void setUpAgain();

    // Asks the application to show its setup window.
    std::function<void()> onNeedSetupWindow;

  signals:
    void changed();
    // A quiet update's setup run and the refresh after it are done.
    void quietUpdateFinished();
    // The launch refresh is done, with the quiet update it may have taken.
    void launchRefreshDone();

  private:
    friend struct AppModelTestAccess;

    enum class RestartReason { none, startedBeforeSwitch, startedHidden };
    static QString restartAdvice(RestartReason reason);

    void onTick();
    QCoro::Task<> launchRefresh();
    void updateLocalFacts();
    void markDoneIfFinished();
    void reportStage();
    void switchOnLaunchAtLogin();
    Timestamp now() const;
    // Writes the snapshot through `edit` and notifies observers.
    void editSnapshot(const std::function<void(Snapshot &)> &edit);
    // An engine run's answer taken in: a report replaces the last one and clears the engine error; a
    // failure leaves the snapshot as it is and comes back for the caller to show (or not) its way.
    std::optional<std::string> takeAnswer(ReportResult outcome);
    void setBusy(bool busy);
    void setAvailableUpdate(std::optional<QString> version);
    void assignLaunchAtLogin(bool on);
    void remember(const char *key);

    struct Collaborators;

    std::unique_ptr<Collaborators> c_;

    Snapshot snapshot_;
    bool busy_ = false;
    std::optional<QString> notice_;
    bool showAccessGuide_ = false;
    bool launchAtLogin_ = false;
    bool forceSetupView_ = false;
    std::optional<QString> availableUpdate_;
    bool diagnosticsCopied_ = false;
    RestartReason restartReason_ = RestartReason::none;
    // When the accessibility switch was seen turning on in this process; absent while it is off and when
    // it was already on at the first reading (then nobody knows when it went on).
    std::optional<Timestamp> accessSeenOnAt_;
    bool accessRead_ = false;
    bool accessWasOn_ = false;
    bool quietUpdateRunning_ = false;
    bool launchRefreshStarted_ = false;
    bool launchRefreshDone_ = false;

    QTimer *timer_ = nullptr;
    QTimer *updateTimer_ = nullptr;
    std::int64_t tick_ = 0;
    // Status runs of refresh() still waiting for the engine; a tick starts none while one is.
    int statusRunsInFlight_ = 0;
    bool quietUpdateTried_ = false;
    // Absent until the first stage with a report has been looked at in this process.
    std::optional<std::set<SetupStage::Value>> sentStages_;
    bool stageReportingOff_ = false;
    QString appVersion_;
};

} // namespace tessaron
