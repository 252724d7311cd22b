#pragma once

#include <QObject>

#include <functional>

class QDBusServiceWatcher;

namespace tessaron {

// Follows whether the desktop has a tray: a panel that starts after the application (at login) or that
// goes away. The answer is the toolkit's own (QSystemTrayIcon::isSystemTrayAvailable), asked again
// whenever the StatusNotifier watcher on the session bus comes or goes or reports a host.
class TrayWatcher : public QObject {
    Q_OBJECT
  public:
    // `available` answers the question; by default the toolkit's answer.
    explicit TrayWatcher(std::function<bool()> available = {}, QObject *parent = nullptr);

    bool available() const { return available_; }

    // Whether a StatusNotifier watcher is on the session bus: the tray is then a host that draws (and
    // recolours) the icons it is given, not the toolkit's embedded icon.
    static bool statusNotifierPresent();

  public slots:
    // Asks again and emits availabilityChanged when the answer changed.
    void recheck();

  signals:
    void availabilityChanged(bool available);

  private:
    void watchHosts();

    std::function<bool()> ask_;
    bool available_ = false;
    QDBusServiceWatcher *watcher_ = nullptr;
};

} // namespace tessaron
