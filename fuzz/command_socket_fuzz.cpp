// Any bytes a client can send get exactly one of the three kinds of reply line: bad-request, the handler's
// reply, or {"ok":false} when that reply cannot be written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/command_request.h"

namespace {

using nlohmann::json;

[[noreturn]] void fail() {
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view request(reinterpret_cast<const char *>(data), size);

    // Like the app: one command it knows, "unknown-command" for the rest; "echo" writes back raw client
    // bytes, which need not be UTF-8.
    json handled;
    auto handler = [&](const std::string &cmd) {
        if (cmd == "open-plugin")
            handled = {{"ok", true}, {"outcome", "opened"}, {"message", "Tessaron is open in Figma."}};
        else if (cmd == "echo")
            handled = {{"ok", false}, {"outcome", "echo"}, {"message", std::string(request)}};
        else
            handled = {{"ok", false}, {"outcome", "unknown-command"}, {"message", "Unknown command."}};
        return handled;
    };
    const std::string line = tessaron::CommandRequest::replyLineFor(request, handler);

    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1)
        fail(); // one line, ended by its only line feed
    if (line == tessaron::CommandRequest::badRequestLine()) {
        if (tessaron::CommandRequest::command(request))
            fail();
        return 0;
    }
    if (handled.is_null())
        fail(); // anything but bad-request must come from the handler
    if (line == tessaron::CommandRequest::failureLine())
        return 0;
    const json parsed = json::parse(line.substr(0, line.size() - 1), nullptr, false);
    if (!parsed.is_object() || parsed != handled || parsed.dump() + '\n' != line)
        fail(); // the handler's reply, compact and unchanged
    return 0;
}
