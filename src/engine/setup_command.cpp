// setup: installs what is missing, then prints the full report. Idempotent; a step that fails leaves the
// others done and shows in the report, and the next run finishes what this one left.
//
// --restart-figma allows quitting and restarting a running Figma when the setup needs it. On Linux it
// never does: nothing we install is read by the client at its start (the user imports the plugin's
// manifest once; the client reads the plugin's files each time the plugin runs), so the flag is accepted
// and a running Figma is left alone.

#include <cstdio>
#include <map>
#include <sys/stat.h>

#include "engine/agent_configs.h"
#include "engine/agent_programs.h"
#include "engine/agent_registration.h"
#include "engine/commands.h"
#include "engine/engine_location.h"
#include "engine/engine_paths.h"
#include "engine/flags.h"
#include "engine/plugin_install.h"
#include "engine/relay_query.h"
#include "engine/relay_service.h"
#include "engine/skills.h"
#include "engine/status_report.h"
#include "engine/step_messages.h"

namespace tessaron::engine {

namespace {

using AgentPaths::Kind;

// What setup learnt about a step that the files alone would not tell the next status.
using Findings = std::map<std::string, ReportStep>;

void note(Findings &findings, const std::string &id, const std::string &message) {
    findings[id] = {id, "fail", message, messages::fixSetup};
}

void installPlugin(Findings &findings) {
    try {
        installPluginFiles();
    } catch (const std::exception &) {
        note(findings, "plugin", messages::cannotWriteHome);
    }
}

void registerAgents(const EngineCommand &engine, Findings &findings) {
    for (const Kind kind : {Kind::claude, Kind::codex}) {
        const AgentProgram program = findAgent(kind);
        if (!program.found())
            continue;
        const std::string id = kind == Kind::claude ? "agent-claude" : "agent-codex";
        const Registration registration = registerAgent(kind, program, engine);
        if (registration.result == Registration::Result::timedOut) {
            note(findings, id, messages::agentDidNotAnswer(displayName(kind)));
        } else if (registration.result == Registration::Result::refused &&
                   readEntry(kind).found != ServerEntry::Found::unreadable) {
            // A damaged settings file is what status says already, in its own words.
            note(findings, id, messages::agentRefused(displayName(kind)));
        }
        if (registration.result == Registration::Result::added ||
            registration.result == Registration::Result::alreadyThere) {
            try {
                installSkill(kind);
            } catch (const std::exception &) {
                note(findings, "skill", messages::cannotWriteHome);
            }
        }
    }
}

} // namespace

int setupCommand(const Arguments &args) {
    const auto flags = parseFlags("setup", args, {"--json", "--restart-figma"});
    if (!flags)
        return 2;
    const EngineCommand engine = stableEngine();
    Findings findings;

    installPlugin(findings);
    // The service before the agents: the relay is up by the time an agent first starts our server.
    const ServiceSetup service = installRelayService(engine);
    if (!service.saved)
        note(findings, "runtime", messages::serviceNotSaved);
    registerAgents(engine, findings);

    EngineReport report = statusReport();
    for (auto &[id, finding] : findings) {
        if (ReportStep *s = report.step(id))
            *s = finding;
    }
    const std::string out = flags->contains("--json") ? reportJson(report) : reportText(report);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    for (const auto &s : report.steps)
        if (s.state == "fail")
            return 1;
    return 0;
}

} // namespace tessaron::engine
