#pragma once

// The MCP conversation on one stdio connection, without any input or output: each line from the client
// goes in, and out comes what to answer and which tool call to carry out.
//
// Both protocol eras are spoken. The stateless one: `server/discover` names the supported versions, and
// every request carries its version in params._meta; a version we do not speak gets the protocol's own
// error (-32022 with the supported and requested versions). The handshake one: `initialize` echoes a
// supported version (else answers our newest) and `notifications/initialized` follows. JSON-RPC errors
// are for malformed requests only; a tool that cannot do its job answers a result with isError.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaron::engine::mcp {

inline constexpr std::array<std::string_view, 1> statelessVersions{"2026-07-28"};
inline constexpr std::array<std::string_view, 4> handshakeVersions{"2025-11-25", "2025-06-18", "2025-03-26",
                                                                   "2024-11-05"};

namespace rpc {
inline constexpr int parseError = -32700;
inline constexpr int invalidRequest = -32600;
inline constexpr int methodNotFound = -32601;
inline constexpr int invalidParams = -32602;
inline constexpr int unsupportedVersion = -32022;
} // namespace rpc

// A tools/call that passed every check and is to be carried out.
struct ToolCall {
    nlohmann::json id; // the request's id, string or number
    std::string tool;
    nlohmann::json args;                         // an object that fits the tool's input schema
    std::optional<nlohmann::json> progressToken; // when the client asked for progress
    bool stateless = false;                      // the request came in the stateless era
};

struct Step {
    std::optional<nlohmann::json> reply;     // a message to write now
    std::optional<ToolCall> call;            // a call to carry out (its answer comes later)
    std::optional<nlohmann::json> cancelled; // the id of a request the client gave up
    bool clientChanged = false;              // the client's name or version became known
};

class McpProtocol {
  public:
    Step handle(std::string_view line);

    const std::string &clientName() const { return clientName_; }
    const std::string &clientVersion() const { return clientVersion_; }

    // The answer to a carried-out call: the plugin's result as text and structuredContent (export_png's
    // PNG as image content).
    static nlohmann::json success(const ToolCall &call, const nlohmann::json &result);
    // A tool error: one sentence the agent can act on.
    static nlohmann::json failure(const ToolCall &call, const std::string &sentence);
    // notifications/progress for a call that asked for it.
    static nlohmann::json progress(const ToolCall &call, double done, const std::string &message);
    static nlohmann::json error(const nlohmann::json &id, int code, const std::string &message,
                                const nlohmann::json &data = nullptr);

  private:
    Step request(const nlohmann::json &message);
    void learnClient(const nlohmann::json &info, Step &step);

    std::string clientName_;
    std::string clientVersion_;
};

} // namespace tessaron::engine::mcp
