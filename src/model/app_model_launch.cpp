// What the launch check waits for before it decides whether to show the setup window.
#include <QCoro/QCoroSignal>
#include <QPointer>

#include "model/app_model.h"

namespace tessaron {

QCoro::Task<> AppModel::refreshSettled() {
    QPointer<AppModel> self(this);
    co_await refresh();
    // The refresh that start() began may have taken the quiet update meanwhile: its result is the answer,
    // not the report that asked for it.
    while (self && quietUpdateRunning_) {
        co_await qCoro(self.data(), &AppModel::quietUpdateFinished);
    }
}

} // namespace tessaron
