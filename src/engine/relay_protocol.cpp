#include "engine/relay_protocol.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace tessaron::engine {

namespace {

template <typename T> void read(const nlohmann::json &j, const char *key, T &out) {
    const auto it = j.find(key);
    if (it == j.end())
        return;
    if constexpr (std::is_same_v<T, std::string>) {
        if (it->is_string())
            out = it->template get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean())
            out = it->template get<bool>();
    } else {
        if (it->is_number_integer())
            out = it->template get<T>();
    }
}

} // namespace

nlohmann::json toJson(const RelaySnapshot &s) {
    nlohmann::json plugins = nlohmann::json::array();
    for (const auto &p : s.plugins)
        plugins.push_back({{"fileName", p.fileName},
                           {"pluginVersion", p.pluginVersion},
                           {"outdated", p.outdated},
                           {"completedCalls", p.completedCalls},
                           {"boundSessions", p.boundSessions},
                           {"busy", p.busy},
                           {"connectedMs", p.connectedMs},
                           {"lastActiveMs", p.lastActiveMs}});
    nlohmann::json sessions = nlohmann::json::array();
    for (const auto &m : s.mcpSessions)
        sessions.push_back(
            {{"client", m.client}, {"agent", m.agent}, {"pid", m.pid}, {"boundFile", m.boundFile}});
    nlohmann::json j = {{"type", "snapshot"},
                        {"relayVersion", s.relayVersion},
                        {"port", s.port},
                        {"portProblem", s.portProblem},
                        {"plugins", plugins},
                        {"mcpSessions", sessions},
                        {"refused",
                         {{"origin", s.refused.origin},
                          {"host", s.refused.host},
                          {"token", s.refused.token},
                          {"limits", s.refused.limits},
                          {"peer", s.refused.peer}}},
                        {"errors", s.errors}};
    if (s.currentFile)
        j["currentFile"] = *s.currentFile;
    return j;
}

std::optional<RelaySnapshot> snapshotFromJson(const nlohmann::json &j) {
    if (!j.is_object() || j.value("type", "") != "snapshot")
        return std::nullopt;
    RelaySnapshot s;
    read(j, "relayVersion", s.relayVersion);
    read(j, "port", s.port);
    read(j, "portProblem", s.portProblem);
    if (const auto it = j.find("plugins"); it != j.end() && it->is_array()) {
        for (const auto &e : *it) {
            if (!e.is_object())
                continue;
            RelayPluginSession p;
            read(e, "fileName", p.fileName);
            read(e, "pluginVersion", p.pluginVersion);
            read(e, "outdated", p.outdated);
            read(e, "completedCalls", p.completedCalls);
            read(e, "boundSessions", p.boundSessions);
            read(e, "busy", p.busy);
            read(e, "connectedMs", p.connectedMs);
            read(e, "lastActiveMs", p.lastActiveMs);
            s.plugins.push_back(std::move(p));
        }
    }
    if (const auto it = j.find("currentFile");
        it != j.end() && it->is_string() && !it->get<std::string>().empty())
        s.currentFile = it->get<std::string>();
    if (const auto it = j.find("mcpSessions"); it != j.end() && it->is_array()) {
        for (const auto &e : *it) {
            if (!e.is_object())
                continue;
            RelayMcpSession m;
            read(e, "client", m.client);
            read(e, "agent", m.agent);
            read(e, "pid", m.pid);
            read(e, "boundFile", m.boundFile);
            s.mcpSessions.push_back(std::move(m));
        }
    }
    if (const auto it = j.find("refused"); it != j.end() && it->is_object()) {
        read(*it, "origin", s.refused.origin);
        read(*it, "host", s.refused.host);
        read(*it, "token", s.refused.token);
        read(*it, "limits", s.refused.limits);
        read(*it, "peer", s.refused.peer);
    }
    if (const auto it = j.find("errors"); it != j.end() && it->is_array()) {
        for (const auto &e : *it)
            if (e.is_string())
                s.errors.push_back(e.get<std::string>());
    }
    return s;
}

std::string agentOfClient(const std::string &clientName) {
    std::string lower = clientName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("claude") != std::string::npos)
        return "claude";
    if (lower.find("codex") != std::string::npos)
        return "codex";
    return "";
}

} // namespace tessaron::engine
