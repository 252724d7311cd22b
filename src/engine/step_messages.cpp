#include "engine/step_messages.h"

namespace tessaron::engine::messages {

std::string agentMissing(const std::string &name) {
    return name + " was not found";
}
std::string agentReady(const std::string &name) {
    return name + " is set up";
}
std::string agentNotSetUp(const std::string &name) {
    return name + " was found but is not set up yet";
}
std::string agentSwitchedOff(const std::string &name) {
    return "Tessaron is switched off in " + name + "'s settings";
}
std::string agentProgramGone(const std::string &name) {
    return name + " is set up with a copy of Tessaron that is no longer there. Run setup again.";
}
std::string agentSettingsUnreadable(const std::string &name) {
    return name + "'s settings file could not be read. Fix it or move it aside, then run setup again.";
}
std::string agentPickedByHand(const std::string &names) {
    return names + " was picked by hand";
}
std::string agentDidNotAnswer(const std::string &name) {
    return name + " did not answer in time. Try again.";
}
std::string agentRefused(const std::string &name) {
    return name + " could not add Tessaron to its settings";
}

std::vector<std::string> all() {
    std::vector<std::string> every{
        figmaInstalled,   figmaMissing,    addonAdded,    addonWaiting,    addonNotAdded,   addonNeedsUpdate,
        figmaNeverOpened, appIncomplete,   figmaFirst,    cannotWriteHome, serviceReady,    serviceMissing,
        serviceStale,     serviceNotSaved, bridgeRunning, bridgeStopped,   bridgeSilent,    bridgeBlocked,
        skillReady,       skillMissing,    skillNoAgent,  fixSetup,        fixInstallFigma, fixOpenFigma};
    for (const std::string name : {"Claude Code", "Codex", "Claude Code and Codex"}) {
        for (auto *message : {agentMissing, agentReady, agentNotSetUp, agentSwitchedOff, agentProgramGone,
                              agentSettingsUnreadable, agentPickedByHand, agentDidNotAnswer, agentRefused})
            every.push_back(message(name));
    }
    return every;
}

} // namespace tessaron::engine::messages
