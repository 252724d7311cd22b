#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/report.h"

namespace tessaron {

using Timestamp = double; // seconds on the model's clock

// Everything the setup rules read. The model replaces fields as facts change; every view re-derives
// what it shows from the current value through the Flow rules.
//
// An aggregate: `Snapshot{report, engineError, accessGranted, accessSkipped, figmaRunning, pluginSeen,
// openSkipped, firstCallSeen}` leaves `aiSearchSince` absent and `aiSkipped` false.
struct Snapshot {
    std::optional<EngineReport> report;
    std::optional<std::string> engineError;
    bool accessGranted = false;
    bool accessSkipped = false;
    bool figmaRunning = false;
    bool pluginSeen = false;
    bool openSkipped = false;
    bool firstCallSeen = false;
    std::optional<Timestamp> aiSearchSince;
    bool aiSkipped = false;

    bool operator==(const Snapshot &) const = default;
};

// The stages of setup, in order; the order is meaningful (`stage >= SetupStage::addToFigma`).
class SetupStage {
  public:
    enum Value : std::uint8_t {
        checking,
        engineProblem,
        installFigma,
        connectAI,
        addToFigma,
        allowOpening,
        openInFigma,
        done,
    };

    static constexpr Value all[] = {checking,   engineProblem, installFigma, connectAI,
                                    addToFigma, allowOpening,  openInFigma,  done};

    constexpr SetupStage(Value v = checking) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // The name setup-stage telemetry reports, e.g. "install_figma".
    std::string_view telemetryName() const;
    // The case name, e.g. "installFigma".
    std::string_view caseName() const;

  private:
    Value value_;
};

} // namespace tessaron

template <> struct std::hash<tessaron::SetupStage> {
    std::size_t operator()(tessaron::SetupStage s) const noexcept {
        return std::hash<int>{}(static_cast<int>(tessaron::SetupStage::Value(s)));
    }
};
