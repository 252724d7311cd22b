#pragma once

// Every sentence the engine puts in a step of its report. The app shows an engine message only when
// PlainEnglish::safe lets it through, so none of them may name the technical parts (tests/engine runs
// every one through it): say "Tessaron's background service", not the relay, its port or its socket.

#include <string>
#include <vector>

namespace tessaron::engine::messages {

// figma
inline constexpr char figmaInstalled[] = "Figma is installed";
inline constexpr char figmaMissing[] = "Figma is not installed";

// agent-claude, agent-codex, agent-manual (`name` is "Claude Code" or "Codex")
std::string agentMissing(const std::string &name);
std::string agentReady(const std::string &name);
std::string agentNotSetUp(const std::string &name);
std::string agentSwitchedOff(const std::string &name);
std::string agentProgramGone(const std::string &name);
std::string agentSettingsUnreadable(const std::string &name);
std::string agentPickedByHand(const std::string &names);
std::string agentDidNotAnswer(const std::string &name);
std::string agentRefused(const std::string &name);

// plugin
inline constexpr char addonAdded[] = "Added to Figma";
inline constexpr char addonWaiting[] = "Ready to add in Figma, once, from its Development menu";
inline constexpr char addonNotAdded[] = "Not added to Figma yet";
inline constexpr char addonNeedsUpdate[] = "A newer version is ready to be added to Figma";
inline constexpr char figmaNeverOpened[] = "Figma has to open once first";
inline constexpr char appIncomplete[] = "This copy of Tessaron is missing files it needs. Reinstall the app.";
inline constexpr char figmaFirst[] = "Install Figma first";
inline constexpr char cannotWriteHome[] = "Tessaron could not save its files in your home folder";

// runtime
inline constexpr char serviceReady[] = "The background service starts with your session";
inline constexpr char serviceMissing[] = "The background service is not set up yet";
inline constexpr char serviceStale[] = "The background service belongs to an older copy of Tessaron";
inline constexpr char serviceNotSaved[] = "The background service could not be set up";

// relay
inline constexpr char bridgeRunning[] = "Figma and your AI app can reach each other";
inline constexpr char bridgeStopped[] = "The background service is not running";
inline constexpr char bridgeSilent[] = "The background service is not answering";
inline constexpr char bridgeBlocked[] =
    "Another program is using the connection Tessaron needs. Quit it, or restart the computer.";

// skill
inline constexpr char skillReady[] = "Your AI app knows how to use Tessaron";
inline constexpr char skillMissing[] = "Your AI app has not learned the Tessaron tools yet";
inline constexpr char skillNoAgent[] = "No AI app is set up yet";

// fixes (labels, shown only by the text summary)
inline constexpr char fixSetup[] = "Run setup";
inline constexpr char fixInstallFigma[] = "Install Figma";
inline constexpr char fixOpenFigma[] = "Open Figma";

// Every message above, for each agent name: what the tests check.
std::vector<std::string> all();

} // namespace tessaron::engine::messages
