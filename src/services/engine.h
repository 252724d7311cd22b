#pragma once

#include <string>
#include <variant>

#include <QCoro/QCoroTask>

#include "core/report.h"

namespace tessaron {

// Why a status or setup run gave no report; the message is shown to the user as it stands.
struct EngineFailure {
    std::string message;

    bool operator==(const EngineFailure &) const = default;
};

// A report result: the engine's report, or the failure that took its place.
using ReportResult = std::variant<EngineReport, EngineFailure>;

// The command-line engine as the app model sees it. Every operation is asynchronous: the caller (on the
// main thread) suspends while the engine runs and resumes on its own thread.
class Engine {
  public:
    virtual ~Engine() = default;

    virtual QCoro::Task<ReportResult> status() = 0;
    virtual QCoro::Task<ReportResult> setup(bool restartFigma) = 0;
    // The engine's human-readable diagnostics; engines without one yield the empty text.
    virtual QCoro::Task<std::string> diagnostics();
};

} // namespace tessaron
