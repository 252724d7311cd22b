#pragma once

// What travels over ~/.tessaron/relay.sock: newline-delimited JSON objects, one per line, UTF-8.
//
// Every client starts with a hello line:
//   {"type":"hello","role":"query"}                                   status and doctor
//   {"type":"hello","role":"mcp","client":"claude-code","clientVersion":"2.1.348","pid":1234}
//                                                                      one per `tessaron mcp` process
// A query client then sends {"type":"query"} and reads one snapshot line (below); the relay closes the
// connection after answering.
//
// An mcp client then sends, in any order:
//   {"type":"client","client":"claude-code","clientVersion":"2.1.348"}  the agent named itself (after hello)
//   {"type":"call","id":"7","tool":"get_node","args":{...},"waitMs":0}
//        id: the client's own, unique among its calls in flight; waitMs: how long the relay may hold the
//        call for a plugin session when none is live (0: answer "no-plugin" at once)
//   {"type":"cancel","id":"7"}                                        the agent gave up on the call
// and the relay answers each call exactly once:
//   {"type":"result","id":"7","ok":true,"result":{...},"file":"Poster"}
//   {"type":"result","id":"7","ok":false,"error":"One sentence the agent can act on.","reason":"busy"}
// reason: "no-plugin" (no live plugin session), "not-found" (select_file named no open file),
// "unbound" (the bound file is gone), "busy", "deadline", "gone" (the plugin left during the call),
// "limit" (too many calls in flight), "plugin" (the plugin's own error), "bad-request".
// get_status, list_files and select_file are answered by the relay itself.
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

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tessaron::engine {

namespace relay {
inline constexpr std::size_t maxRequestLineBytes = 1024 * 1024;     // a line to the relay
inline constexpr std::size_t maxAnswerLineBytes = 32 * 1024 * 1024; // a line from it (a PNG in base64)
inline constexpr int maxCallsInFlight = 256;                        // per MCP session
inline constexpr int maxMcpSessions = 64;
inline constexpr int maxPluginSessions = 16;
inline constexpr int callDeadlineMs = 30000; // a plugin call's answer must come within this
} // namespace relay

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
