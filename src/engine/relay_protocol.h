#pragma once

// What travels over ~/.tessaron/relay.sock: newline-delimited JSON objects, one per line, UTF-8.
//
// Every client starts with a hello line:
//   {"type":"hello","role":"query"}                                   status and doctor
//   {"type":"hello","role":"mcp","client":"claude-code","clientVersion":"2.1.348","pid":1234}
//                                                                      one per `tessaron mcp` process
// A query client then sends {"type":"query"} and reads one snapshot line (below); the relay closes the
// connection after answering. The mcp role's call/answer messages are the relay's own business
// (relay/ and mcp/ folders).
//
// The snapshot, as the relay answers a query:
//   {"type":"snapshot",
//    "relayVersion":"0.1.0",
//    "port":38451,                   the port the plugin side listens on; 0 when none
//    "portProblem":"",               a plain sentence when no candidate port could be had, else empty
//    "plugins":[{"fileName":"Poster","pluginVersion":"0.1.0","outdated":false,"completedCalls":3,
//                "boundSessions":1,"busy":false,"connectedMs":1765892000000,"lastActiveMs":1765892001000}],
//    "currentFile":"Poster",         the most recently active live plugin session that is not outdated;
//                                    absent when there is none
//    "mcpSessions":[{"client":"claude-code","agent":"claude","pid":1234,"boundFile":"Poster"}],
//    "refused":{"origin":0,"host":0,"token":0,"limits":0,"peer":0},
//    "errors":["…"]}                 the last few errors, newest last, without secrets
// "agent" is "claude", "codex" or "" (unknown client).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tessaron::engine {

struct RelayPluginSession {
    std::string fileName;
    std::string pluginVersion;
    bool outdated = false;
    std::int64_t completedCalls = 0;
    std::int64_t boundSessions = 0;
    bool busy = false;
    std::int64_t connectedMs = 0;
    std::int64_t lastActiveMs = 0;
};

struct RelayMcpSession {
    std::string client;
    std::string agent; // "claude", "codex" or ""
    std::int64_t pid = 0;
    std::string boundFile;
};

struct RelayRefusals {
    std::int64_t origin = 0;
    std::int64_t host = 0;
    std::int64_t token = 0;
    std::int64_t limits = 0;
    std::int64_t peer = 0;
};

struct RelaySnapshot {
    std::string relayVersion;
    int port = 0;
    std::string portProblem;
    std::vector<RelayPluginSession> plugins;
    std::optional<std::string> currentFile;
    std::vector<RelayMcpSession> mcpSessions;
    RelayRefusals refused;
    std::vector<std::string> errors;
};

nlohmann::json toJson(const RelaySnapshot &snapshot);
// Lenient: missing or mistyped members keep their defaults; nothing when `j` is not a snapshot object.
std::optional<RelaySnapshot> snapshotFromJson(const nlohmann::json &j);

// The agent a client name belongs to: "claude" for Claude Code's names, "codex" for Codex's, else "".
std::string agentOfClient(const std::string &clientName);

} // namespace tessaron::engine
