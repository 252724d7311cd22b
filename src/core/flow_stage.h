#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"
#include "core/snapshot.h"

// Pure setup rules over an engine report or a snapshot: no state, no clock, no system access.
namespace tessaron::Flow {

// How long setup waits for an AI agent to show up before it goes on without one, in seconds.
inline constexpr double aiSearchPatience = 20.0;

// "Claude Code" for "agent-claude", "Codex" for "agent-codex"; any other step id has no display name.
std::optional<std::string> agentDisplayName(std::string_view stepId);
// The display names of `steps`, in order; steps without one are left out.
std::vector<std::string> displayNames(const std::vector<EngineStep> &steps);

// Over an engine report.

// False exactly when the step "figma" exists in state todo or fail.
bool figmaInstalled(const EngineReport &report);
// The agent steps other than "agent-manual" whose state is not skip.
std::vector<EngineStep> detectedAgents(const EngineReport &report);
bool aiDetected(const EngineReport &report);
// At least one detected agent is ok.
bool anyAIConnected(const EngineReport &report);
// At least one detected agent, and all of them ok.
bool aiConnected(const EngineReport &report);
// Display names of the agent steps not in skip, in report order.
std::vector<std::string> aiNames(const EngineReport &report);
// Display names of the agent steps in ok, in report order.
std::vector<std::string> connectedAINames(const EngineReport &report);
// The steps "agent-claude" and "agent-codex" in state ok, in report order.
std::vector<EngineStep> configuredAgents(const EngineReport &report);
bool addonReady(const EngineReport &report);
// The steps "runtime", "relay", "node" and "platform", in report order.
std::vector<EngineStep> backgroundSteps(const EngineReport &report);
// Every background step is ok or skip (true when there is none).
bool backgroundReady(const EngineReport &report);
// The plugin is open in some file whose plugin is not outdated.
bool pluginOpen(const EngineReport &report);

// Over a snapshot.

SetupStage stage(const Snapshot &snapshot);
bool isSetUp(const Snapshot &snapshot);
// Exactly `accessGranted`: a skipped permission is not a granted one.
bool accessOK(const Snapshot &snapshot);
// The engine cannot add the plugin before Figma has been started once.
bool needsFigmaFirstOpen(const Snapshot &snapshot);
// Adding the plugin now means restarting the running Figma.
bool needsFigmaRestart(const Snapshot &snapshot);
// Only background pieces are behind while the plugin and an agent are set up: the model may run setup
// again without showing anything.
bool needsQuietUpdate(const Snapshot &snapshot);
// The wait for an AI agent that began at `since` has lasted at least aiSearchPatience at `now`.
bool aiSearchGaveUp(std::optional<Timestamp> since, Timestamp now);

} // namespace tessaron::Flow
