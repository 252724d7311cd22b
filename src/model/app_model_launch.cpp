// The launch refresh, and what the launch check waits for before it decides whether to show the setup
// window.
#include <QCoro/QCoroSignal>
#include <QPointer>

#include "model/app_model.h"

namespace tessaron {

QCoro::Task<> AppModel::launchRefresh() {
    QPointer<AppModel> self(this);
    launchRefreshStarted_ = true;
    co_await refresh();
    // A quiet update taken by another refresh meanwhile: its result is the answer, not the report that
    // asked for it.
    while (self && quietUpdateRunning_) {
        co_await qCoro(self.data(), &AppModel::quietUpdateFinished);
    }
    if (!self) {
        co_return;
    }
    launchRefreshDone_ = true;
    emit launchRefreshDone();
}

QCoro::Task<> AppModel::launchSettled() {
    QPointer<AppModel> self(this);
    if (!launchRefreshStarted_) {
        co_await launchRefresh();
        co_return;
    }
    while (self && !launchRefreshDone_) {
        co_await qCoro(self.data(), &AppModel::launchRefreshDone);
    }
}

} // namespace tessaron
