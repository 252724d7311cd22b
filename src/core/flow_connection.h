#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"
#include "core/snapshot.h"

namespace tessaron {

// The four AI connection checks, in the order they are shown.
class ConnKind {
  public:
    enum Value : std::uint8_t { config, loaded, pluginOnline, firstCall };

    static constexpr Value all[] = {config, loaded, pluginOnline, firstCall};

    constexpr ConnKind(Value v = config) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // Exactly one of the four raw values; anything else gives nothing.
    static std::optional<ConnKind> fromRaw(std::string_view raw);
    // "config", "loaded", "pluginOnline", "firstCall" (also the case names).
    std::string_view rawValue() const;

  private:
    Value value_;
};

enum class ConnTick : std::uint8_t {
    good,
    needsFix,
    waiting, // an earlier check must pass first, or the user has yet to act
    unknown, // Tessaron cannot tell
};

// "good", "needsFix", "waiting", "unknown".
std::string_view caseName(ConnTick tick);

struct ConnState {
    ConnKind kind; // also the state's identity in lists
    ConnTick tick = ConnTick::unknown;
    std::string title;
    std::string detail;

    bool operator==(const ConnState &) const = default;
};

namespace Flow {

// One state per ConnKind, in order; empty without a report. Texts follow the interface language.
std::vector<ConnState> connection(const Snapshot &snapshot);
// The first connection state that needs a fix, if any.
std::optional<ConnState> firstConnectionProblem(const Snapshot &snapshot);
// The names (possibly absent) of the open files whose plugin is outdated, in report order.
std::vector<std::optional<std::string>> outdatedFiles(const EngineReport &report);
// The notice about outdated plugins; nothing when no open file is outdated.
std::optional<std::string> outdatedNotice(const EngineReport &report);
// The sample request the user can send to the agent, naming `file` when given.
std::string trySentence(const std::optional<std::string> &file);

} // namespace Flow
} // namespace tessaron

template <> struct std::hash<tessaron::ConnKind> {
    std::size_t operator()(tessaron::ConnKind k) const noexcept {
        return std::hash<int>{}(static_cast<int>(tessaron::ConnKind::Value(k)));
    }
};
