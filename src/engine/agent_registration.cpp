#include "engine/agent_registration.h"

#include <chrono>
#include <filesystem>
#include <unistd.h>

#include "services/linux/child_process.h"

namespace tessaron::engine {

namespace {

using namespace std::chrono_literals;

// The agents' commands start a JavaScript runtime or a large binary: seconds, not milliseconds.
constexpr auto commandPatience = 60s;

std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    return env;
}

ChildRun run(const AgentProgram &program, const std::vector<std::string> &args) {
    return ChildRun::run(program.path, args, environment(), ChildRun::Errors::discard,
                         std::chrono::steady_clock::now() + commandPatience, 1s);
}

} // namespace

bool entryMatches(const ServerEntry &entry, const EngineCommand &engine) {
    if (entry.found != ServerEntry::Found::entry || !entry.enabled)
        return false;
    const auto line = engine.line("mcp");
    return entry.command == line.front() &&
           entry.args == std::vector<std::string>(line.begin() + 1, line.end());
}

ServerEntry readEntry(AgentPaths::Kind kind) {
    return kind == AgentPaths::Kind::claude ? readClaudeEntry(claudeConfigFile())
                                            : readCodexEntry(codexConfigFile());
}

Registration registerAgent(AgentPaths::Kind kind, const AgentProgram &program, const EngineCommand &engine) {
    Registration registration;
    const ServerEntry before = readEntry(kind);
    if (entryMatches(before, engine)) {
        registration.result = Registration::Result::alreadyThere;
        return registration;
    }
    const bool claude = kind == AgentPaths::Kind::claude;
    if (!claude) {
        // Codex refuses every command while CODEX_HOME names a folder that does not exist yet.
        std::error_code ec;
        std::filesystem::create_directories(codexHome(), ec);
    }
    if (before.found == ServerEntry::Found::entry) {
        const ChildRun removed =
            run(program, claude ? std::vector<std::string>{"mcp", "remove", "--scope", "user", serverName}
                                : std::vector<std::string>{"mcp", "remove", serverName});
        if (removed.end == ChildRun::End::timedOut) {
            registration.result = Registration::Result::timedOut;
            return registration;
        }
    }
    std::vector<std::string> args =
        claude ? std::vector<std::string>{"mcp", "add", "--scope", "user", serverName, "--"}
               : std::vector<std::string>{"mcp", "add", serverName, "--"};
    for (const auto &word : engine.line("mcp"))
        args.push_back(word);
    const ChildRun added = run(program, args);
    if (added.end == ChildRun::End::timedOut) {
        registration.result = Registration::Result::timedOut;
        return registration;
    }
    registration.result =
        entryMatches(readEntry(kind), engine) ? Registration::Result::added : Registration::Result::refused;
    return registration;
}

} // namespace tessaron::engine
