#include "services/logged_engine.h"

#include "services/log.h"

#include <QElapsedTimer>

namespace tessaron {

namespace {

QCoro::Task<ReportResult> logged(const char *command, QCoro::Task<ReportResult> run) {
    qCDebug(logEngine) << "engine" << command << "started";
    QElapsedTimer clock;
    clock.start();
    ReportResult result = co_await std::move(run);
    if (const auto *failure = std::get_if<EngineFailure>(&result))
        qCWarning(logEngine).noquote() << "engine" << command << "gave no report after" << clock.elapsed()
                                       << "ms:" << QString::fromStdString(failure->message);
    else
        qCDebug(logEngine) << "engine" << command << "finished in" << clock.elapsed() << "ms";
    co_return result;
}

} // namespace

QCoro::Task<ReportResult> LoggedEngine::status() {
    return logged("status", engine_->status());
}

QCoro::Task<ReportResult> LoggedEngine::setup(bool restartFigma) {
    return logged(restartFigma ? "setup --restart-figma" : "setup", engine_->setup(restartFigma));
}

QCoro::Task<std::string> LoggedEngine::diagnostics() {
    qCDebug(logEngine) << "engine doctor started";
    return engine_->diagnostics();
}

} // namespace tessaron
