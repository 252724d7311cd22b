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
