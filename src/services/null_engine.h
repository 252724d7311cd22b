#pragma once

#include "services/engine.h"

namespace tessaron {

// An inert engine for previews: every report operation fails at once with "preview"; no process starts.
class NullEngine : public Engine {
  public:
    QCoro::Task<ReportResult> status() override;
    QCoro::Task<ReportResult> setup(bool restartFigma) override;
};

} // namespace tessaron
