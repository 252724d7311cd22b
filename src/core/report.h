#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaron {

// The state of one engine step. A small class so the lenient constructor can sit beside the cases.
class StepState {
  public:
    enum Value : std::uint8_t { ok, todo, fail, skip, warn };

    constexpr StepState(Value v = todo) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // Exactly the five raw values ("ok", "todo", "fail", "skip", "warn"); anything else gives nothing.
    static std::optional<StepState> fromRaw(std::string_view raw);
    // The lenient mapping of an engine state word; never fails (an absent or unknown word is todo).
    static StepState lenient(const std::optional<std::string> &raw);

    std::string_view rawValue() const;

  private:
    Value value_;
};

struct EngineStep {
    std::string id;
    StepState state = StepState::todo;
    std::string message;
    std::optional<std::string> fix;
    std::string rawState;

    bool operator==(const EngineStep &) const = default;
};

struct OpenFile {
    std::optional<std::string> name;
    std::int64_t aiSessions = 0;
    bool outdated = false;
    std::optional<std::int64_t> completedCalls;

    bool operator==(const OpenFile &) const = default;
};

struct EngineReport {
    std::vector<EngineStep> steps;
    std::optional<std::string> currentFile;
    std::optional<bool> figmaRunning;
    std::vector<OpenFile> openFiles;
    std::map<std::string, std::int64_t> loaded;

    // The first step whose id equals `id` exactly.
    std::optional<EngineStep> step(std::string_view id) const;
    // Every step whose id begins with `prefix`, in report order (`steps` is taken by the list itself).
    std::vector<EngineStep> stepsWithPrefix(std::string_view prefix) const;

    bool operator==(const EngineReport &) const = default;
};

namespace ReportParser {

// The report in the engine's raw standard output, or nothing when none can be found.
std::optional<EngineReport> parse(std::string_view data);
// The JSON document (object or array) in the raw output, or nothing.
std::optional<nlohmann::json> extractJSON(std::string_view data);

} // namespace ReportParser

namespace PlainEnglish {

// Words that make an engine message too technical to show.
inline constexpr std::string_view banned[] = {"port",      "relay", "channel", "mcp",    "manifest", "plugin",
                                              "launchctl", "pid ",  "node.js", "stderr", "json"};

// The engine message to show as it is, or nothing when the caller must use its own wording.
std::optional<std::string> safe(const std::optional<std::string> &text);

} // namespace PlainEnglish
} // namespace tessaron
