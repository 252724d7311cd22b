#include "sim_state.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace sim {
namespace {

using nlohmann::json;

json fresh() {
    return {
        {"figma", {{"installed", true}, {"launchedOnce", true}, {"running", false}}},
        {"agents",
         {{"claude", {{"found", true}, {"configured", false}, {"loaded", 0}}},
          {"codex", {{"found", false}, {"configured", false}, {"loaded", 0}}}}},
        {"plugin", {{"added", false}}},
        {"runtime", "todo"},
        {"relay", {{"state", "todo"}, {"message", "Not set up yet"}}},
        {"skill", "todo"},
        {"currentFile", nullptr},
        {"openFiles", json::array()},
        {"lastSetup", {{"runs", 0}, {"restartFigma", false}}},
        {"knobs", {{"delaySeconds", 0}, {"prefix", ""}, {"noJson", false}, {"exitStatus", 0}}},
    };
}

json done() {
    json s = fresh();
    s["figma"]["running"] = true;
    s["agents"]["claude"] = {{"found", true}, {"configured", true}, {"loaded", 1}};
    s["plugin"]["added"] = true;
    s["runtime"] = "ok";
    s["relay"] = {{"state", "ok"}, {"message", ""}};
    s["skill"] = "ok";
    s["currentFile"] = "Design System";
    s["openFiles"] = json::array(
        {{{"fileName", "Design System"}, {"aiSessions", 1}, {"outdated", false}, {"completedCalls", 3}}});
    return s;
}

// Reads a member with the fresh value as the fallback, so a hand-edited file with gaps still works.
template <typename T> T get(const json &state, const json::json_pointer &at) {
    static const json defaults = fresh();
    if (state.contains(at)) {
        try {
            return state.at(at).get<T>();
        } catch (const json::exception &) {
        }
    }
    return defaults.contains(at) ? defaults.at(at).get<T>() : T{};
}

bool flag(const json &s, const char *at) {
    return get<bool>(s, json::json_pointer(at));
}
std::string text(const json &s, const char *at) {
    return get<std::string>(s, json::json_pointer(at));
}

json step(const char *id, const std::string &state, const std::string &message, const char *fix = nullptr) {
    json step = {{"id", id}, {"state", state}, {"message", message}};
    if (fix)
        step["fix"] = fix;
    return step;
}

json agentStep(const json &s, const char *id, const char *key, const char *name) {
    const std::string at = std::string("/agents/") + key;
    if (!flag(s, (at + "/found").c_str()))
        return step(id, "skip", std::string(name) + " was not found");
    if (flag(s, (at + "/configured").c_str()))
        return step(id, "ok", std::string(name) + " is set up");
    return step(id, "todo", std::string(name) + " was found but is not set up yet", "Run setup");
}

json pluginStep(const json &s) {
    if (flag(s, "/plugin/added"))
        return step("plugin", "ok", "Added to Figma");
    if (flag(s, "/figma/installed") && !flag(s, "/figma/launchedOnce"))
        return step("plugin", "needs-figma-launch", "Figma has to open once first", "Open Figma");
    return step("plugin", "todo", "Not added to Figma yet", "Run setup");
}

json backgroundStep(const json &s, const char *id, const std::string &okMessage) {
    const std::string state = text(s, (std::string("/") + id).c_str());
    return step(id, state, state == "ok" ? okMessage : "Not set up yet",
                state == "ok" ? nullptr : "Run setup");
}

} // namespace

const char *scenarioNames() {
    return "fresh, no-figma, no-agent, first-launch, done, broken-relay, outdated-file";
}

std::optional<State> scenario(const std::string &name) {
    if (name == "fresh")
        return fresh();
    if (name == "no-figma") {
        json s = fresh();
        s["figma"] = {{"installed", false}, {"launchedOnce", false}, {"running", false}};
        return s;
    }
    if (name == "no-agent") {
        json s = fresh();
        s["agents"]["claude"]["found"] = false;
        return s;
    }
    if (name == "first-launch") {
        json s = fresh();
        s["figma"]["launchedOnce"] = false;
        return s;
    }
    if (name == "done")
        return done();
    if (name == "broken-relay") {
        json s = done();
        s["relay"] = {{"state", "fail"},
                      {"message", "Figma and your AI app cannot reach each other right now"}};
        return s;
    }
    if (name == "outdated-file") {
        json s = done();
        s["currentFile"] = nullptr;
        s["openFiles"] = json::array(
            {{{"fileName", "Old Mockups"}, {"aiSessions", 0}, {"outdated", true}, {"completedCalls", 0}}});
        return s;
    }
    return std::nullopt;
}

json report(const State &s) {
    json steps = json::array();
    steps.push_back(flag(s, "/figma/installed")
                        ? step("figma", "ok", "Figma is installed")
                        : step("figma", "todo", "Figma is not installed", "Install Figma"));
    steps.push_back(agentStep(s, "agent-claude", "claude", "Claude Code"));
    steps.push_back(agentStep(s, "agent-codex", "codex", "Codex"));
    steps.push_back(pluginStep(s));
    steps.push_back(backgroundStep(s, "runtime", "Background service is running"));
    const std::string relayState = text(s, "/relay/state");
    std::string relayMessage = text(s, "/relay/message");
    if (relayMessage.empty())
        relayMessage = relayState == "ok" ? "Connected" : "Not set up yet";
    steps.push_back(step("relay", relayState, relayMessage, relayState == "ok" ? nullptr : "Run setup"));
    steps.push_back(backgroundStep(s, "skill", "Agent skill is installed"));

    const bool running = flag(s, "/figma/installed") && flag(s, "/figma/running");
    json out = {{"steps", steps}, {"figmaRunning", running}};
    if (running && s.contains("currentFile") && s["currentFile"].is_string())
        out["currentFile"] = s["currentFile"];
    out["openFiles"] =
        running && s.contains("openFiles") && s["openFiles"].is_array() ? s["openFiles"] : json::array();
    for (const char *agent : {"claude", "codex"}) {
        const std::string at = std::string("/agents/") + agent;
        if (flag(s, (at + "/configured").c_str()))
            out[agent] = {{"loaded", get<int>(s, json::json_pointer(at + "/loaded"))}};
    }
    return out;
}

void runSetup(State &s, bool restartFigma) {
    const bool installed = flag(s, "/figma/installed");
    const bool running = installed && flag(s, "/figma/running");
    // The plugin can be added once Figma has run; while it runs, only when we may restart it.
    if (installed && flag(s, "/figma/launchedOnce") && (!running || restartFigma))
        s["plugin"]["added"] = true;
    for (const char *agent : {"claude", "codex"}) {
        const std::string at = std::string("/agents/") + agent;
        if (flag(s, (at + "/found").c_str()))
            s["agents"][agent]["configured"] = true;
    }
    s["runtime"] = "ok";
    s["relay"] = {{"state", "ok"}, {"message", ""}};
    s["skill"] = "ok";
    s["lastSetup"] = {{"runs", get<int>(s, json::json_pointer("/lastSetup/runs")) + 1},
                      {"restartFigma", restartFigma}};
}

std::string doctor(const State &s, const std::filesystem::path &file) {
    char host[256] = "unknown";
    ::gethostname(host, sizeof host - 1);
    const char *home = std::getenv("HOME");
    const char *user = std::getenv("USER");
    if (!user || !*user) {
        const passwd *entry = ::getpwuid(::getuid());
        user = entry ? entry->pw_name : nullptr;
    }
    std::ostringstream out;
    out << "tessaron doctor (stand-in engine)\n"
        << "user: " << (user ? user : "unknown") << "\n"
        << "host: " << host << "\n"
        << "home: " << (home ? home : "unknown") << "\n"
        << "state file: " << file.string() << "\n"
        << "config: " << (home ? home : "~") << "/.tessaron/config.json\n"
        << "figma: " << (flag(s, "/figma/installed") ? "installed" : "not installed")
        << (flag(s, "/figma/running") ? ", running" : ", not running") << "\n";
    const json current = report(s);
    for (const json &st : current["steps"])
        out << "step " << st["id"].get<std::string>() << ": " << st["state"].get<std::string>() << " ("
            << st["message"].get<std::string>() << ")\n";
    out << "setup runs: " << get<int>(s, json::json_pointer("/lastSetup/runs")) << "\n";
    return out.str();
}

std::filesystem::path stateFile() {
    if (const char *path = std::getenv("TESSARON_SIM_STATE"); path && *path)
        return path;
    const char *home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".tessaron" / "sim-state.json";
}

State load(const std::filesystem::path &file) {
    std::ifstream in(file);
    if (!in)
        return fresh();
    State s = json::parse(in, nullptr, false);
    return s.is_object() ? s : fresh();
}

void save(const State &state, const std::filesystem::path &file) {
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    auto temp = file;
    temp += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        out << state.dump(2) << "\n";
        if (!out.flush())
            throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, file);
}

} // namespace sim
