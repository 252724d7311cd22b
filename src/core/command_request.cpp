#include "core/command_request.h"

#include <cmath>

namespace tessaron::CommandRequest {

namespace {

using nlohmann::json;

// JSON has no NaN or infinity; the library would quietly write them as null.
bool onlyFiniteNumbers(const json &value) {
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto &element : value)
            if (!onlyFiniteNumbers(element))
                return false;
    }
    return true;
}

// The usual request, {"cmd":"<word>"} with nothing else on the line and nothing to unescape in the word,
// read without the JSON parser (which costs more than the rest of the request's way through the socket).
// Anything else gives nothing here and goes to the parser.
std::optional<std::string> plainCommand(std::string_view line) {
    constexpr std::string_view head = "{\"cmd\":\"";
    constexpr std::string_view tail = "\"}";
    if (line.size() < head.size() + tail.size() || !line.starts_with(head) || !line.ends_with(tail))
        return std::nullopt;
    const std::string_view word = line.substr(head.size(), line.size() - head.size() - tail.size());
    for (const char c : word) {
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\')
            return std::nullopt;
    }
    return std::string(word);
}

} // namespace

const std::string &badRequestLine() {
    static const std::string line = replyLine(badRequestReply());
    return line;
}

std::optional<std::string> command(std::string_view request) {
    // The first non-empty line; a buffer of nothing but line feeds is taken whole.
    std::string_view line = request;
    const std::size_t begin = request.find_first_not_of('\n');
    if (begin != std::string_view::npos) {
        const std::size_t end = request.find('\n', begin);
        line = request.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    }
    if (auto plain = plainCommand(line))
        return plain;
    const json parsed = json::parse(line, nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    const auto cmd = parsed.find("cmd");
    if (cmd == parsed.end() || !cmd->is_string())
        return std::nullopt;
    return cmd->get<std::string>();
}

json badRequestReply() {
    return {{"ok", false}, {"outcome", "bad-request"}, {"message", "Expected {\"cmd\":\"open-plugin\"}."}};
}

const std::string &failureLine() {
    static const std::string line = "{\"ok\":false}\n";
    return line;
}

std::string replyLine(const json &reply) {
    if (!reply.is_object() || !onlyFiniteNumbers(reply))
        return failureLine();
    try {
        return reply.dump() + '\n';
    } catch (const json::exception &) {
        return failureLine(); // ill-formed UTF-8 in a string
    }
}

std::string replyLineFor(std::string_view request, const std::function<json(const std::string &)> &handler) {
    const auto cmd = command(request);
    if (!cmd)
        return badRequestLine();
    try {
        return replyLine(handler(*cmd));
    } catch (...) {
        return failureLine();
    }
}

} // namespace tessaron::CommandRequest
