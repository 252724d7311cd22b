#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "core/report.h"
#include "core/snapshot.h"

namespace tessaron::test {

// A step as the parser would give it; the raw state defaults to the state's own word.
inline EngineStep step(std::string id, StepState state, std::string message = {}, std::string rawState = {}) {
    EngineStep s;
    s.id = std::move(id);
    s.state = state;
    s.message = std::move(message);
    s.rawState = rawState.empty() ? std::string(state.rawValue()) : std::move(rawState);
    return s;
}

inline EngineReport report(std::initializer_list<EngineStep> steps) {
    EngineReport r;
    r.steps = steps;
    return r;
}

inline OpenFile openFile(std::optional<std::string> name, bool outdated = false,
                         std::optional<std::int64_t> completedCalls = std::nullopt) {
    OpenFile f;
    f.name = std::move(name);
    f.outdated = outdated;
    f.completedCalls = completedCalls;
    return f;
}

// A report in which every piece of setup is in place: Figma, the plugin, both agents, the background.
inline EngineReport readyReport() {
    return report({step("figma", StepState::ok), step("agent-claude", StepState::ok),
                   step("agent-codex", StepState::ok), step("plugin", StepState::ok),
                   step("runtime", StepState::ok), step("relay", StepState::ok)});
}

// A snapshot holding `r` and the local facts the views turn on: the permission, Figma running, the plugin
// seen.
inline Snapshot snapshotOf(std::optional<EngineReport> r, bool granted, bool running, bool seen) {
    Snapshot s;
    s.report = std::move(r);
    s.accessGranted = granted;
    s.figmaRunning = running;
    s.pluginSeen = seen;
    return s;
}

// A snapshot holding `r` with the permission granted and the plugin seen: stage done when `r` is ready.
inline Snapshot snapshotWith(EngineReport r) {
    Snapshot s;
    s.report = std::move(r);
    s.accessGranted = true;
    s.pluginSeen = true;
    return s;
}

} // namespace tessaron::test
