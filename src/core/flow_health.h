#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/flow_checklist.h"
#include "core/snapshot.h"

namespace tessaron {

enum class Health : std::uint8_t {
    good,
    needsFix,
    optional, // something is missing, but Tessaron works without it
};

// "good", "needsFix", "optional".
std::string_view caseName(Health health);

// The actions a fix button can start.
enum class Fix : std::uint8_t { installFigma, openAIHelp, setUp, allowOpening, openFigma, launchFigma };

// The case name, e.g. "installFigma".
std::string_view caseName(Fix fix);

struct HealthItem {
    ItemKind kind; // also the item's identity in lists
    Health health = Health::good;
    std::string title;
    std::string detail;
    std::optional<Fix> fix;
    std::optional<std::string> fixLabel; // present exactly when `fix` is

    bool operator==(const HealthItem &) const = default;
};

// The overall status shown by the tray icon and the popover's header.
class MenuStatus {
  public:
    enum Value : std::uint8_t { ready, needsAttention, figmaClosed };

    constexpr MenuStatus(Value v = ready) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // A short text in the interface language.
    std::string label() const;
    // The symbol image names of the popover and of the tray.
    std::string_view symbol() const;
    std::string_view barSymbol() const;
    // "ready", "needsAttention", "figmaClosed".
    std::string_view caseName() const;

  private:
    Value value_;
};

namespace Flow {

// figma, ai, addon, the outdated-plugin item (kind open) when there is one, and access; empty without a
// report. Texts follow the interface language at the time of the call.
std::vector<HealthItem> health(const Snapshot &snapshot);
MenuStatus menuStatus(const Snapshot &snapshot);

} // namespace Flow
} // namespace tessaron

template <> struct std::hash<tessaron::MenuStatus> {
    std::size_t operator()(tessaron::MenuStatus s) const noexcept {
        return std::hash<int>{}(static_cast<int>(tessaron::MenuStatus::Value(s)));
    }
};
