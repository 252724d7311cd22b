#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QString>

namespace tessaron {

// The running Figma process, as the accessibility lookup needs it.
struct FigmaProcess {
    qint64 pid = 0;
    // File name of the executable, without folders (matched against accessible application names).
    QString executableName;
    // When the process started, in seconds since 1970-01-01 UTC; 0 when unknown.
    double startedAt = 0;
    // It shows nothing to the accessibility bus until it is restarted from here, whenever it started: a
    // Chromium-based client started without the renderer accessibility switch.
    bool hiddenUntilRestart = false;
};

// The Figma desktop app itself: installed, running, bring to front. Every operation is cheap and safe
// to call from any thread (the model reads running() every second on the main thread).
class FigmaApp {
  public:
    virtual ~FigmaApp() = default;

    virtual bool installed() const = 0;
    virtual std::optional<FigmaProcess> process() const = 0;
    bool running() const { return process().has_value(); }
    // Raises a running Figma or launches it; returns at once without waiting for it to come up. Never
    // starts a second Figma: where nothing can raise the running one, it stays where it is.
    virtual void activate() = 0;
    // Quits the running Figma politely and, once it is gone, starts it again (a Figma that is not running
    // is just started). Returns at once. Apps join the accessibility tree only when it was on as they
    // started: a Figma started before the permission was turned on needs this once.
    virtual void restart() = 0;

    // The Linux app: found through its desktop entry in the XDG data dirs (TESSARON_FIGMA_APP names the
    // entry id, else the known ids of the Figma clients for Linux).
    static std::shared_ptr<FigmaApp> system();
};

// An inert, scriptable stand-in: answers what it is told and counts activations.
class NullFigmaApp final : public FigmaApp {
  public:
    explicit NullFigmaApp(bool installed = true, bool running = false)
        : installed_(installed), running_(running) {}

    bool installed() const override { return installed_; }
    std::optional<FigmaProcess> process() const override {
        if (!running_)
            return std::nullopt;
        return FigmaProcess{1, QStringLiteral("figma"), startedAt_, hidden_};
    }
    void activate() override {
        ++activations_;
        if (installed_ && launchOnActivate_)
            running_ = true;
    }
    void restart() override {
        ++restarts_;
        if (installed_) {
            running_ = true;
            // Started from here, it is started so that it can be seen.
            hidden_ = false;
        }
    }

    void setInstalled(bool v) { installed_ = v; }
    void setRunning(bool v) { running_ = v; }
    // When true, activate() makes a not-running app running (as launching would).
    void setLaunchOnActivate(bool v) { launchOnActivate_ = v; }
    // The start time the running process reports.
    void setStartedAt(double seconds) { startedAt_ = seconds; }
    // Whether the running process reports itself hidden until a restart.
    void setHiddenUntilRestart(bool v) { hidden_ = v; }
    int activations() const { return activations_; }
    int restarts() const { return restarts_; }

  private:
    std::atomic<bool> installed_;
    std::atomic<bool> running_;
    std::atomic<bool> launchOnActivate_{false};
    std::atomic<int> activations_{0};
    std::atomic<int> restarts_{0};
    std::atomic<double> startedAt_{0};
    std::atomic<bool> hidden_{false};
};

} // namespace tessaron
