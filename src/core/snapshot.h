#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/report.h"

namespace tessaron {

using Timestamp = double; // seconds on the model's clock

// Everything the setup rules read. The model replaces fields as facts change; every view re-derives
// what it shows from the current value through the Flow rules.
struct Snapshot {
    Snapshot() = default;
    // The first eight facts; `aiSearchSince` starts absent and `aiSkipped` false.
    Snapshot(std::optional<EngineReport> report, std::optional<std::string> engineError, bool accessGranted,
             bool accessSkipped, bool figmaRunning, bool pluginSeen, bool openSkipped, bool firstCallSeen)
        : report(std::move(report)), engineError(std::move(engineError)), accessGranted(accessGranted),
          accessSkipped(accessSkipped), figmaRunning(figmaRunning), pluginSeen(pluginSeen),
          openSkipped(openSkipped), firstCallSeen(firstCallSeen) {}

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
