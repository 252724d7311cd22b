#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tessaron::testing {

// A child process started by the harness. Stopped, with everything it started, when it goes out of
// scope; killed by the kernel if the test process dies first.
class Child {
  public:
    Child() = default;
    Child(pid_t pid, int outFd) : pid_(pid), outFd_(outFd) {}
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    Child(Child &&o) noexcept { *this = std::move(o); }
    Child &operator=(Child &&o) noexcept;
    ~Child() { stop(); }

    pid_t pid() const { return pid_; }
    bool running() const;
    // Waits until standard output holds a line equal to `line`; all output is kept for later calls.
    bool waitForLine(const std::string &line, std::chrono::milliseconds limit);
    // The first line of output, waiting for it.
    std::string firstLine(std::chrono::milliseconds limit);
    bool hasLine(const std::string &line);
    // Waits until standard output holds `text` anywhere.
    bool waitForText(const std::string &text, std::chrono::milliseconds limit);
    // The exit status once the process has ended by itself within `limit`; nothing when it is still
    // running then or was ended by a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    // SIGTERM to the process and its descendants, then SIGKILL to what is left; reaped.
    void stop();

  private:
    void readFor(std::chrono::milliseconds wait);
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string output_;
    // The wait status, once the process has been reaped.
    mutable std::optional<int> waitStatus_;
};

// Forks and execs `argv` with the current environment, standard output captured through a pipe.
Child spawn(const std::vector<std::string> &argv);

// A private desktop for accessibility tests, started in this order: Xvfb, a session bus, the
// accessibility bus launcher, then IsEnabled set true. HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME and
// XDG_DATA_HOME point into a temporary folder; DISPLAY and DBUS_SESSION_BUS_ADDRESS at the private
// servers. Everything is stopped by process id when the desktop goes, when the process is interrupted
// (SIGINT, SIGTERM, SIGHUP) or, for the direct children, when it dies.
class A11yDesktop {
  public:
    // Nothing, with `why` set, when something cannot be started; `noDisplay` tells whether the reason
    // is that the machine cannot provide a display server.
    static std::unique_ptr<A11yDesktop> start(QString *why, bool *noDisplay);
    ~A11yDesktop();

    // Starts a program on this desktop, standard output captured.
    Child launch(const QString &program, const QStringList &args = {});
    bool setA11yEnabled(bool enabled);
    // Stops the accessibility bus launcher and its bus, as when the desktop's accessibility goes away.
    void stopLauncher() { launcher_.stop(); }
    QString dataHome() const { return dir_.path() + "/data"; }
    QString display() const { return display_; }

  private:
    A11yDesktop() = default;
    QTemporaryDir dir_;
    QString display_;
    Child xvfb_, sessionBus_, launcher_;
};

} // namespace tessaron::testing
