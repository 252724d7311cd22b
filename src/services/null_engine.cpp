#include "services/null_engine.h"

namespace tessaron {

QCoro::Task<ReportResult> NullEngine::status() {
    co_return EngineFailure{"preview"};
}

QCoro::Task<ReportResult> NullEngine::setup(bool) {
    co_return EngineFailure{"preview"};
}

} // namespace tessaron
