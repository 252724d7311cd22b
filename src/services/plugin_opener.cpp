#include "services/plugin_opener.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace tessaron {

namespace {

// The pause between two looks. The setting is fixed and sane in practice; a value that is not a
// finite, non-negative number of seconds becomes no pause rather than undefined arithmetic.
std::chrono::milliseconds pauseOf(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::chrono::milliseconds(0);
    const double nanos = std::floor(seconds * 1e9);
    const double maxMillis = std::numeric_limits<int>::max(); // QTimer's range
    return std::chrono::milliseconds(static_cast<qint64>(std::min(nanos / 1e6, maxMillis)));
}

void activateOnMainThread(const std::shared_ptr<FigmaMenuAccess> &access) {
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        access->activateFigma();
        return;
    }
    QMetaObject::invokeMethod(
        app, [access] { access->activateFigma(); }, Qt::BlockingQueuedConnection);
}

// One look for a way into the "Plugins" menu and, when there is one, the presses through it: the
// outcome, or nothing when the menu is not there yet. Runs on a worker thread.
std::optional<OpenOutcome> lookAndPress(FigmaMenuAccess &access, const QStringList &itemNames) {
    const std::optional<OpenRoute> route = access.findPlugins();
    if (!route)
        return std::nullopt;
    for (const QString &name : itemNames) {
        if (access.pressVia(*route, {QStringLiteral("Plugins"), QStringLiteral("Development"), name}))
            return OpenOutcome::opened;
    }
    return OpenOutcome::menuItemMissing;
}

// The deadline passed without a way in: a client that cannot be driven as it runs is no reason to ask
// for a file.
QFuture<OpenOutcome> outcomeAtDeadline(std::shared_ptr<FigmaMenuAccess> access) {
    return QtConcurrent::run([access = std::move(access)]() -> OpenOutcome {
        return access->blocked() ? OpenOutcome::accessDenied : OpenOutcome::noFileOpen;
    });
}

// The checks of installation and permission, on a worker thread: the refusal, or nothing.
// (Futures are made outside the coroutine: GCC 12 mishandles lambdas inside co_await expressions.)
QFuture<std::optional<OpenOutcome>> checkAccess(std::shared_ptr<FigmaMenuAccess> access) {
    return QtConcurrent::run([access = std::move(access)]() -> std::optional<OpenOutcome> {
        if (!access->figmaInstalled())
            return OpenOutcome::figmaNotInstalled;
        if (!access->isTrusted() || access->blocked())
            return OpenOutcome::accessDenied;
        return std::nullopt;
    });
}

QFuture<std::optional<OpenOutcome>> look(std::shared_ptr<FigmaMenuAccess> access, QStringList itemNames) {
    return QtConcurrent::run([access = std::move(access), itemNames = std::move(itemNames)] {
        return lookAndPress(*access, itemNames);
    });
}

QCoro::Task<OpenOutcome> run(PluginOpener self) {
    const std::shared_ptr<FigmaMenuAccess> access = self.access;
    if (!access)
        co_return OpenOutcome::figmaNotInstalled;

    QFuture<std::optional<OpenOutcome>> checked = checkAccess(access);
    const std::optional<OpenOutcome> refused = co_await checked;
    if (refused)
        co_return *refused;

    activateOnMainThread(access);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto waited = [start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    const std::chrono::milliseconds pause = pauseOf(self.pollInterval);
    // Looks that hang are given up at the deadline rather than holding the attempt.
    access->setDeadline(start + pauseOf(self.waitForMenu));
    const QStringList itemNames = self.itemNames;

    for (;;) {
        // Written so that a NaN wait counts as no wait at all.
        if (!(waited() < self.waitForMenu)) {
            QFuture<OpenOutcome> last = outcomeAtDeadline(access);
            co_return co_await last;
        }
        QFuture<std::optional<OpenOutcome>> looked = look(access, itemNames);
        const std::optional<OpenOutcome> outcome = co_await looked;
        if (outcome)
            co_return *outcome;
        // A timer on the calling thread's event loop: the pause holds no thread. Nothing cancels it.
        co_await QCoro::sleepFor(pause);
    }
}

} // namespace

QCoro::Task<OpenOutcome> PluginOpener::open() const {
    return run(*this);
}

} // namespace tessaron
