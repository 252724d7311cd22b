// doctor: plain text for a bug report. Paths, versions, what each file holds for us, the relay's view.
// Never the install token or any other secret; the app redacts the home folder, user and host names.

#include <chrono>
#include <cstdio>
#include <sstream>
#include <sys/stat.h>

#include "engine/agent_configs.h"
#include "engine/agent_programs.h"
#include "engine/agent_registration.h"
#include "engine/commands.h"
#include "engine/engine_location.h"
#include "engine/engine_paths.h"
#include "engine/figma_client.h"
#include "engine/flags.h"
#include "engine/install_token.h"
#include "engine/plugin_install.h"
#include "engine/relay_query.h"
#include "engine/relay_service.h"
#include "engine/status_report.h"
#include "version.h"

namespace tessaron::engine {

namespace {

using AgentPaths::Kind;

std::string joined(const std::vector<std::string> &words) {
    std::string line;
    for (const auto &w : words)
        line += (line.empty() ? "" : " ") + w;
    return line;
}

bool present(const std::filesystem::path &p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

const char *entryWord(ServerEntry::Found found) {
    switch (found) {
    case ServerEntry::Found::noFile:
        return "no settings file";
    case ServerEntry::Found::noEntry:
        return "no entry of ours";
    case ServerEntry::Found::unreadable:
        return "settings file unreadable or not valid";
    case ServerEntry::Found::entry:
        return "entry";
    }
    return "";
}

const char *pluginWord(PluginFiles files) {
    switch (files) {
    case PluginFiles::sourceMissing:
        return "missing from this engine's resource folder";
    case PluginFiles::notInstalled:
        return "not installed";
    case PluginFiles::outdated:
        return "installed, outdated";
    case PluginFiles::current:
        return "installed, current";
    }
    return "";
}

const char *serviceWord(ServiceState state) {
    switch (state) {
    case ServiceState::missing:
        return "not installed";
    case ServiceState::stale:
        return "installed for another engine";
    case ServiceState::installed:
        return "installed";
    }
    return "";
}

std::string agentLines(Kind kind, const EngineCommand &engine) {
    std::ostringstream out;
    const AgentProgram program = findAgent(kind);
    out << displayName(kind) << ": ";
    if (!program.found())
        out << "program not found on PATH nor picked by hand\n";
    else
        out << "program " << program.path.string() << (program.picked ? " (picked by hand)" : " (on PATH)")
            << "\n";
    const auto file = kind == Kind::claude ? claudeConfigFile() : codexConfigFile();
    const ServerEntry entry = readEntry(kind);
    out << "  settings " << file.string() << ": " << entryWord(entry.found);
    if (entry.found == ServerEntry::Found::entry) {
        std::vector<std::string> line{entry.command};
        line.insert(line.end(), entry.args.begin(), entry.args.end());
        out << " \"" << joined(line) << "\"" << (entry.enabled ? "" : " (switched off)")
            << (entryMatches(entry, engine) ? ", this engine" : ", not this engine");
    }
    out << "\n";
    return out.str();
}

std::string relayLines(const RelayAnswer &relay) {
    std::ostringstream out;
    out << "relay: " << paths::relaySocket().string() << ": ";
    if (relay.result == RelayAnswer::Result::notRunning)
        return out.str() + "not running\n";
    if (relay.result == RelayAnswer::Result::noAnswer)
        return out.str() + "not answering\n";
    const RelaySnapshot &s = relay.snapshot;
    out << "version " << s.relayVersion << ", listening for the plugin on 127.0.0.1:" << s.port << "\n";
    if (!s.portProblem.empty())
        out << "  port problem: " << s.portProblem << "\n";
    out << "  plugin sessions: " << s.plugins.size() << "\n";
    for (const auto &p : s.plugins)
        out << "    \"" << p.fileName << "\" plugin " << p.pluginVersion << (p.outdated ? " (outdated)" : "")
            << ", " << p.completedCalls << " calls, " << p.boundSessions << " AI sessions"
            << (p.busy ? ", busy" : "") << "\n";
    out << "  AI sessions: " << s.mcpSessions.size() << "\n";
    for (const auto &m : s.mcpSessions)
        out << "    " << (m.client.empty() ? "unknown client" : m.client) << " ("
            << (m.agent.empty() ? "?" : m.agent) << "), pid " << m.pid
            << (m.boundFile.empty() ? "" : ", file \"" + m.boundFile + "\"") << "\n";
    out << "  refused connections: origin " << s.refused.origin << ", host " << s.refused.host << ", token "
        << s.refused.token << ", limits " << s.refused.limits << ", peer " << s.refused.peer << "\n";
    out << "  last errors:" << (s.errors.empty() ? " none" : "") << "\n";
    for (const auto &e : s.errors)
        out << "    " << e << "\n";
    return out.str();
}

} // namespace

int doctorCommand(const Arguments &args) {
    if (!parseFlags("doctor", args, {}))
        return 2;
    std::ostringstream out;
    const EngineCommand engine = stableEngine();
    out << "Tessaron engine " << TESSARON_VERSION << "\n";
    out << "engine: " << paths::self().string() << "\n";
    out << "command given to the agents: " << joined(engine.line("mcp")) << "\n";
    out << "resource folder: " << paths::resourceDir().string() << "\n";
    out << "data folder: " << paths::dataDir().string() << (present(paths::dataDir()) ? "" : " (missing)")
        << "\n";

    if (const auto client = findFigmaClient()) {
        out << "Figma client: " << client->entryId << " (" << client->entryFile.string() << "), program "
            << client->program() << "\n";
        out << "  profile folder: " << client->profile.string()
            << (figmaStartedOnce(*client) ? "" : " (missing: never started)") << "\n";
        out << "  running: " << (figmaRunning(*client) ? "yes" : "no") << "\n";
    } else {
        std::vector<std::string> ids = figmaEntryIds();
        out << "Figma client: none found (desktop entries looked for: " << joined(ids) << ")\n";
    }

    out << agentLines(Kind::claude, engine) << agentLines(Kind::codex, engine);

    out << "plugin files: " << paths::installedPlugin().string() << ": " << pluginWord(pluginFilesState())
        << "\n";
    if (const auto token = readInstallToken()) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        out << "  install token: issued " << (now - token->issuedMs) / 60000 << " minutes ago"
            << (token->previous.empty() ? "" : ", a previous one still accepted") << "\n";
    } else {
        out << "  install token: none\n";
    }

    const EngineCommand stable = engine;
    out << "relay service: " << serviceWord(relayServiceState(stable)) << " (" << relayUnitFile().string()
        << " or " << relayAutostartFile().string() << ")\n";
    const RelayAnswer relay = queryRelay(paths::relaySocket());
    out << relayLines(relay);

    out << "\nsteps:\n" << reportText(statusReport(relay));
    const std::string text = out.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace tessaron::engine
