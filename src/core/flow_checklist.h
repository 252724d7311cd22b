#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/snapshot.h"

namespace tessaron {

// The five setup items, in checklist order. Also the identity of health items.
class ItemKind {
  public:
    enum Value : std::uint8_t { figma, ai, addon, access, open };

    static constexpr Value all[] = {figma, ai, addon, access, open};

    constexpr ItemKind(Value v = figma) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // Exactly one of the five raw values; anything else gives nothing.
    static std::optional<ItemKind> fromRaw(std::string_view raw);
    // "figma", "ai", "addon", "access", "open" (also the case names).
    std::string_view rawValue() const;

  private:
    Value value_;
};

namespace Flow {

// The mark of one checklist item.
enum class Tick : std::uint8_t { done, current, waiting, skipped };

// "done", "current", "waiting", "skipped".
std::string_view caseName(Tick tick);

struct ChecklistEntry {
    ItemKind kind;
    Tick tick = Tick::waiting;

    bool operator==(const ChecklistEntry &) const = default;
};

// Each item with the setup stage it belongs to, in checklist order.
inline constexpr std::pair<ItemKind::Value, SetupStage::Value> itemStages[] = {
    {ItemKind::figma, SetupStage::installFigma}, {ItemKind::ai, SetupStage::connectAI},
    {ItemKind::addon, SetupStage::addToFigma},   {ItemKind::access, SetupStage::allowOpening},
    {ItemKind::open, SetupStage::openInFigma},
};

// Always five entries, one per item, in checklist order.
std::vector<ChecklistEntry> checklist(const Snapshot &snapshot);

} // namespace Flow
} // namespace tessaron

template <> struct std::hash<tessaron::ItemKind> {
    std::size_t operator()(tessaron::ItemKind k) const noexcept {
        return std::hash<int>{}(static_cast<int>(tessaron::ItemKind::Value(k)));
    }
};
