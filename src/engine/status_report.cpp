#include "engine/status_report.h"

#include <nlohmann/json.hpp>

#include "engine/agent_configs.h"
#include "engine/agent_programs.h"
#include "engine/agent_registration.h"
#include "engine/engine_location.h"
#include "engine/engine_paths.h"
#include "engine/figma_client.h"
#include "engine/file_read.h"
#include "engine/plugin_install.h"
#include "engine/relay_service.h"
#include "engine/skills.h"
#include "engine/step_messages.h"

namespace tessaron::engine {

namespace {

using AgentPaths::Kind;

ReportStep step(std::string id, std::string state, std::string message, std::string fix = {}) {
    return {std::move(id), std::move(state), std::move(message), std::move(fix)};
}

std::string agentStepId(Kind kind) {
    return kind == Kind::claude ? "agent-claude" : "agent-codex";
}

// A command as the agent would start it: a path as it is, a bare name from PATH.
bool commandExists(const std::string &command) {
    if (command.empty())
        return false;
    return command.find('/') != std::string::npos ? isExecutableFile(command) : !findOnPath(command).empty();
}

ReportStep agentStep(Kind kind, const AgentProgram &program) {
    const std::string id = agentStepId(kind);
    const std::string name = displayName(kind);
    if (!program.found())
        return step(id, "skip", messages::agentMissing(name));
    const ServerEntry entry = readEntry(kind);
    switch (entry.found) {
    case ServerEntry::Found::noFile:
    case ServerEntry::Found::noEntry:
        return step(id, "todo", messages::agentNotSetUp(name), messages::fixSetup);
    case ServerEntry::Found::unreadable:
        return step(id, "fail", messages::agentSettingsUnreadable(name), messages::fixSetup);
    case ServerEntry::Found::entry:
        break;
    }
    if (!entry.enabled)
        return step(id, "todo", messages::agentSwitchedOff(name), messages::fixSetup);
    if (!commandExists(entry.command))
        return step(id, "fail", messages::agentProgramGone(name), messages::fixSetup);
    return step(id, "ok", messages::agentReady(name));
}

// {"pluginSeen":true,...} written by the relay once a plugin has connected.
bool pluginSeenBefore() {
    const FileRead read = readFileSafely(paths::relayState(), 1u << 20);
    if (!read.ok())
        return false;
    const auto json = nlohmann::json::parse(read.content, nullptr, false);
    if (!json.is_object())
        return false;
    const auto it = json.find("pluginSeen");
    return it != json.end() && it->is_boolean() && it->get<bool>();
}

ReportStep pluginStep(const std::optional<FigmaClient> &client, bool running, PluginFiles files,
                      const RelayAnswer &relay) {
    if (files == PluginFiles::sourceMissing)
        return step("plugin", "fail", messages::appIncomplete);
    if (!client && !running)
        return step("plugin", "todo", messages::figmaFirst, messages::fixInstallFigma);
    if (client && !running && !figmaStartedOnce(*client))
        return step("plugin", "needs-figma-launch", messages::figmaNeverOpened, messages::fixOpenFigma);
    if (files == PluginFiles::current) {
        bool seen = pluginSeenBefore();
        if (!seen && relay.result == RelayAnswer::Result::snapshot) {
            for (const auto &p : relay.snapshot.plugins)
                seen = seen || !p.outdated;
        }
        return seen ? step("plugin", "ok", messages::addonAdded)
                    : step("plugin", "todo", messages::addonWaiting);
    }
    if (files == PluginFiles::outdated)
        return step("plugin", "todo", messages::addonNeedsUpdate, messages::fixSetup);
    return step("plugin", "todo", messages::addonNotAdded, messages::fixSetup);
}

ReportStep runtimeStep(ServiceState service) {
    switch (service) {
    case ServiceState::installed:
        return step("runtime", "ok", messages::serviceReady);
    case ServiceState::stale:
        return step("runtime", "todo", messages::serviceStale, messages::fixSetup);
    case ServiceState::missing:
        break;
    }
    return step("runtime", "todo", messages::serviceMissing, messages::fixSetup);
}

ReportStep relayStep(const RelayAnswer &relay, ServiceState service) {
    switch (relay.result) {
    case RelayAnswer::Result::snapshot:
        if (!relay.snapshot.portProblem.empty())
            return step("relay", "fail", messages::bridgeBlocked);
        return step("relay", "ok", messages::bridgeRunning);
    case RelayAnswer::Result::noAnswer:
        return step("relay", "fail", messages::bridgeSilent, messages::fixSetup);
    case RelayAnswer::Result::notRunning:
        break;
    }
    // Not running is expected before setup; once the service is in place it is a fault.
    return step("relay", service == ServiceState::installed ? "fail" : "todo", messages::bridgeStopped,
                messages::fixSetup);
}

// Everything the report needs that the relay does not tell.
struct LocalFacts {
    std::optional<FigmaClient> client;
    std::vector<std::pair<AgentProgram, ReportStep>> agents; // Claude Code, then Codex
    PluginFiles pluginFiles = PluginFiles::notInstalled;
    ServiceState service = ServiceState::missing;
    bool skillsCurrent = true; // for each configured agent
};

LocalFacts localFacts() {
    LocalFacts facts;
    facts.client = findFigmaClient();
    for (const Kind kind : {Kind::claude, Kind::codex}) {
        AgentProgram program = findAgent(kind);
        ReportStep agent = agentStep(kind, program);
        if (agent.state == "ok")
            facts.skillsCurrent = facts.skillsCurrent && skillCurrent(kind);
        facts.agents.emplace_back(std::move(program), std::move(agent));
    }
    facts.pluginFiles = pluginFilesState();
    facts.service = relayServiceState(stableEngine());
    return facts;
}

EngineReport compose(LocalFacts facts, const RelayAnswer &relay) {
    EngineReport report;
    const bool live = relay.result == RelayAnswer::Result::snapshot;
    const std::optional<FigmaClient> &client = facts.client;

    // A live plugin session proves Figma runs, without a look through every process.
    report.figmaRunning = (live && !relay.snapshot.plugins.empty()) || (client && figmaRunning(*client));

    report.steps.push_back(client ? step("figma", "ok", messages::figmaInstalled)
                                  : step("figma", "todo", messages::figmaMissing, messages::fixInstallFigma));

    std::vector<Kind> picked;
    std::vector<Kind> configured;
    std::string pickedState = "ok";
    for (std::size_t i = 0; i < facts.agents.size(); ++i) {
        const Kind kind = i == 0 ? Kind::claude : Kind::codex;
        auto &[program, agent] = facts.agents[i];
        if (agent.state == "ok")
            configured.push_back(kind);
        if (program.picked) {
            picked.push_back(kind);
            if (agent.state != "ok")
                pickedState = agent.state;
        }
        report.steps.push_back(std::move(agent));
    }
    if (!picked.empty()) {
        std::string names = displayName(picked.front());
        if (picked.size() > 1)
            names += " and " + displayName(picked.back());
        report.steps.push_back(step("agent-manual", pickedState, messages::agentPickedByHand(names)));
    }

    report.steps.push_back(pluginStep(client, report.figmaRunning, facts.pluginFiles, relay));
    report.steps.push_back(runtimeStep(facts.service));
    report.steps.push_back(relayStep(relay, facts.service));

    if (configured.empty()) {
        report.steps.push_back(step("skill", "skip", messages::skillNoAgent));
    } else {
        report.steps.push_back(facts.skillsCurrent
                                   ? step("skill", "ok", messages::skillReady)
                                   : step("skill", "todo", messages::skillMissing, messages::fixSetup));
    }

    if (live) {
        for (const auto &p : relay.snapshot.plugins)
            report.openFiles.push_back({p.fileName, p.boundSessions, p.completedCalls, p.outdated});
        report.currentFile = relay.snapshot.currentFile;
        for (const Kind kind : configured) {
            std::int64_t sessions = 0;
            for (const auto &m : relay.snapshot.mcpSessions)
                sessions += m.agent == programName(kind) ? 1 : 0;
            (kind == Kind::claude ? report.claudeLoaded : report.codexLoaded) = sessions;
        }
    }
    return report;
}

} // namespace

EngineReport statusReport() {
    // Asked first: the relay works on its answer while this process reads its files.
    RelayQuery relay(paths::relaySocket());
    LocalFacts facts = localFacts();
    return compose(std::move(facts), relay.answer());
}

EngineReport statusReport(const RelayAnswer &relay) {
    return compose(localFacts(), relay);
}

} // namespace tessaron::engine
