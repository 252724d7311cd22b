#pragma once

#include "app/app_presence.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tessaron {

class AppModel;
class CommandSocket;
class PopoverWindow;
class Tray;
class TrayWatcher;

// Builds the one AppModel with its real collaborators, starts it, opens the command socket, shows the
// setup window while setup is not complete, and tears the socket down when the application ends.
class AppDelegate : public QObject {
    Q_OBJECT
  public:
    // Builds the model over the system's collaborators; starts nothing.
    AppDelegate();
    // Uses a model built elsewhere (tests).
    explicit AppDelegate(std::unique_ptr<AppModel> model);
    ~AppDelegate() override;

    AppModel &model() const { return *model_; }
    CommandSocket *socket() const { return socket_.get(); }
    QWidget *window() const { return window_; }
    AppPresence::Policy presence() const { return presence_; }
    // The popover's window once it has been shown; it is built on first need.
    PopoverWindow *popover() const { return popover_; }

    // The socket path: $TESSARON_SOCKET when the variable is set at all (even empty), else the default.
    static QString socketPath();

    // The launch sequence: model, socket, tray, and the first-refresh check that opens the setup window.
    void applicationDidFinishLaunching();
    // Stops the socket (which removes its file).
    void applicationWillTerminate();
    // A second launch: bring a visible setup window to the front; without a tray, show the popover.
    void applicationShouldHandleReopen();

    // Creates the setup window on first need, shows it and brings it to the front.
    void showSetupWindow();

    // Where the launch asks whether the desktop has a tray (tests); by default the toolkit.
    void setTrayAvailability(std::function<bool()> available) { trayAvailable_ = std::move(available); }
    // Follows the tray's coming and going once launched: the tray icon while there is one, the status
    // window otherwise.
    TrayWatcher *trayWatcher() const { return trayWatcher_; }
    Tray *tray() const { return tray_; }

  private:
    // Listens on the socket path; each request goes to AppModel::handleCommand on this thread.
    void startCommandSocket();
    PopoverWindow &ensurePopover();
    void useTray(bool available);
    void setPresence(AppPresence::Policy policy);
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::unique_ptr<AppModel> model_;
    std::unique_ptr<CommandSocket> socket_;
    QPointer<QWidget> window_;
    PopoverWindow *popover_ = nullptr;
    Tray *tray_ = nullptr;
    TrayWatcher *trayWatcher_ = nullptr;
    std::function<bool()> trayAvailable_;
    bool hasTray_ = false;
    AppPresence::Policy presence_ = AppPresence::Policy::accessory;
};

} // namespace tessaron
