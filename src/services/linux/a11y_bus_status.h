#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "services/accessibility_gate.h"

namespace tessaron {

// The accessibility bus as the session bus's org.a11y.Bus service (at-spi-bus-launcher) describes it.
namespace A11yBus {

// The accessibility bus address, asked over the session bus with a time limit; empty when there is none.
// Blocks for at most `timeout`; do not call on the main thread.
QString address(std::chrono::milliseconds timeout);

// The desktop's accessibility settings as a command line, when the desktop is known and its settings
// program installed; empty otherwise. `desktops` is XDG_CURRENT_DESKTOP split at ':'.
QStringList settingsCommand(const QStringList &desktops,
                            const std::function<QString(const QString &)> &findProgram);

} // namespace A11yBus

// The Linux gate. granted() answers from the last known value on the main thread, which is read once at
// start (at once, with a time limit, when asked before that read came back) and again whenever the launcher
// reports a change of its switch or the launcher itself comes or goes, so an idle application sends nothing
// on the bus; on other threads it asks the bus afresh, with a time limit, since those callers are about to
// use the answer.
class A11yBusGate final : public QObject, public AccessibilityGate {
    Q_OBJECT
  public:
    A11yBusGate();

    bool granted() const override;
    void requestAndOpenSettings() override;

  private slots:
    void refresh();
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &invalidated);

  private:
    void startWatching();

    void finishRefresh(bool granted);

    mutable std::atomic<bool> granted_{false};
    // Whether granted_ holds an answer read from the bus yet (the first one is read when first asked).
    mutable std::atomic<bool> known_{false};
    // Main thread only: a read in flight, and a change reported during it that needs another read.
    bool refreshing_ = false;
    bool again_ = false;
    bool watching_ = false;
};

} // namespace tessaron
