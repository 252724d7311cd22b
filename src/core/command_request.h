#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaron {

// The rules of the command socket's wire form: one JSON request line in, one compact JSON reply line out.
namespace CommandRequest {

// The "cmd" of a request buffer: its first non-empty line must be a JSON object whose "cmd" is a string
// (other members are ignored). Nothing when the request is bad.
std::optional<std::string> command(std::string_view request);

// {"ok":false,"outcome":"bad-request","message":"Expected {\"cmd\":\"open-plugin\"}."}
nlohmann::json badRequestReply();
// The same as a reply line.
const std::string &badRequestLine();

// The reply as one compact JSON line ending in a line feed; "{\"ok\":false}\n" when the reply is not an
// object that can be written as JSON (ill-formed UTF-8, a number that is not finite).
std::string replyLine(const nlohmann::json &reply);

// "{\"ok\":false}\n": the line sent when a reply cannot be written.
const std::string &failureLine();

// The whole way from request bytes to reply line with a synchronous handler; a handler that throws gives
// the failure line.
std::string replyLineFor(std::string_view request,
                         const std::function<nlohmann::json(const std::string &)> &handler);

} // namespace CommandRequest

} // namespace tessaron
