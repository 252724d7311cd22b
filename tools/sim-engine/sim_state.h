#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sim {

// The stand-in engine's whole world, kept as JSON so that tests and people can edit it by hand.
// Layout (every member optional; missing ones take the "fresh" values):
//   figma:   {installed, launchedOnce, running}
//   agents:  {claude: {found, configured, loaded}, codex: {...}}
//   plugin:  {added}
//   runtime, skill: step state words;  relay: {state, message}
//   currentFile: string or null;  openFiles: [{fileName, aiSessions, outdated, completedCalls}]
//   lastSetup: {runs, restartFigma}
//   knobs:   {delaySeconds, prefix, noJson, exitStatus}
using State = nlohmann::json;

// The named starting points; nothing for an unknown name.
std::optional<State> scenario(const std::string &name);
const char *scenarioNames();

// The engine report for a state, as "status --json" and "setup --json" print it.
nlohmann::json report(const State &state);
// What a real setup run would do: add the plugin when it can, configure the detected agents, repair the
// background steps, and remember whether Figma could be restarted.
void runSetup(State &state, bool restartFigma);
// The human-readable "doctor" text.
std::string doctor(const State &state, const std::filesystem::path &stateFile);

std::filesystem::path stateFile();
State load(const std::filesystem::path &file);
void save(const State &state, const std::filesystem::path &file);

} // namespace sim
