#include "services/plugin_opener.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include "services/log.h"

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

// How one attempt ended, and by which way into the menu (for the log).
struct Attempt {
    OpenOutcome outcome;
    QString route;
};

// One look for a way into the "Plugins" menu and, when there is one, the presses through it: the
// outcome, or nothing when the menu is not there yet. Runs on a worker thread.
std::optional<Attempt> lookAndPress(FigmaMenuAccess &access, const QStringList &itemNames) {
    const std::optional<OpenRoute> route = access.findPlugins();
    if (!route)
        return std::nullopt;
    for (const QString &name : itemNames) {
        if (access.pressVia(*route, {QStringLiteral("Plugins"), QStringLiteral("Development"), name}))
            return Attempt{OpenOutcome::opened, routeName(*route)};
    }
    return Attempt{OpenOutcome::menuItemMissing, routeName(*route)};
}

// The deadline passed without a way in: a client that cannot be driven as it runs is no reason to ask
// for a file.
QFuture<Attempt> outcomeAtDeadline(std::shared_ptr<FigmaMenuAccess> access) {
    return QtConcurrent::run([access = std::move(access)]() -> Attempt {
        if (access->blocked())
            return {OpenOutcome::accessDenied,
                    QStringLiteral("none: the running client cannot be driven as it is")};
        return {OpenOutcome::noFileOpen, QStringLiteral("none: no way into the Plugins menu")};
    });
}

// The checks of installation and permission, on a worker thread: the refusal, or nothing.
// (Futures are made outside the coroutine: GCC 12 mishandles lambdas inside co_await expressions.)
QFuture<std::optional<Attempt>> checkAccess(std::shared_ptr<FigmaMenuAccess> access) {
    return QtConcurrent::run([access = std::move(access)]() -> std::optional<Attempt> {
        if (!access->figmaInstalled())
            return Attempt{OpenOutcome::figmaNotInstalled, QStringLiteral("none: Figma is not installed")};
        if (!access->isTrusted())
            return Attempt{OpenOutcome::accessDenied,
                           QStringLiteral("none: the accessibility bus is off or not reachable")};
        if (access->blocked())
            return Attempt{OpenOutcome::accessDenied,
                           QStringLiteral("none: the running client cannot be driven as it is")};
        return std::nullopt;
    });
}

QFuture<std::optional<Attempt>> look(std::shared_ptr<FigmaMenuAccess> access, QStringList itemNames) {
    return QtConcurrent::run([access = std::move(access), itemNames = std::move(itemNames)] {
        return lookAndPress(*access, itemNames);
    });
}

QCoro::Task<Attempt> run(PluginOpener self) {
    const std::shared_ptr<FigmaMenuAccess> access = self.access;
    if (!access)
        co_return Attempt{OpenOutcome::figmaNotInstalled, QStringLiteral("none: no access to Figma")};

    QFuture<std::optional<Attempt>> checked = checkAccess(access);
    const std::optional<Attempt> refused = co_await checked;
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
            QFuture<Attempt> last = outcomeAtDeadline(access);
            co_return co_await last;
        }
        QFuture<std::optional<Attempt>> looked = look(access, itemNames);
        const std::optional<Attempt> outcome = co_await looked;
        if (outcome)
            co_return *outcome;
        // A timer on the calling thread's event loop: the pause holds no thread. Nothing cancels it.
        co_await QCoro::sleepFor(pause);
    }
}

// A failed press is a warning, with what a bug report needs: the outcome, the way tried, the time.
QCoro::Task<OpenOutcome> runLogged(PluginOpener self) {
    QElapsedTimer clock;
    clock.start();
    const Attempt attempt = co_await run(std::move(self));
    const QString outcome =
        QString::fromUtf8(attempt.outcome.rawValue().data(), qsizetype(attempt.outcome.rawValue().size()));
    if (attempt.outcome == OpenOutcome::opened)
        qCInfo(logAccessibility).noquote()
            << "plugin opened via" << attempt.route << "in" << clock.elapsed() << "ms";
    else
        qCWarning(logAccessibility).noquote()
            << "plugin not opened:" << outcome << "| route tried:" << attempt.route << "| after"
            << clock.elapsed() << "ms";
    co_return attempt.outcome;
}

} // namespace

QCoro::Task<OpenOutcome> PluginOpener::open() const {
    return runLogged(*this);
}

} // namespace tessaron
