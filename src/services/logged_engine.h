#pragma once

#include <memory>

#include "services/engine.h"

namespace tessaron {

// An engine that reports each run to the tessaron.engine log category: the start, how long it took, and
// a run that gave no report (timed out, could not start, printed no report) as a warning. Silent unless
// that category is turned on; the runs themselves are the wrapped engine's.
class LoggedEngine final : public Engine {
  public:
    explicit LoggedEngine(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

    QCoro::Task<ReportResult> status() override;
    QCoro::Task<ReportResult> setup(bool restartFigma) override;
    QCoro::Task<std::string> diagnostics() override;

  private:
    std::unique_ptr<Engine> engine_;
};

} // namespace tessaron
