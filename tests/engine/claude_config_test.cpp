// Our entry in ~/.claude.json, found by scanning the top level only.

#include <gtest/gtest.h>

#include <string>

#include "engine/agent_configs.h"

namespace {

using tessaron::engine::claudeEntryFromText;
using Found = tessaron::engine::ServerEntry::Found;

struct Case {
    const char *name;
    std::string text;
    Found found;
    std::string command;
};

TEST(ClaudeConfig, FindsOnlyTheTopLevelEntry) {
    const std::string entry = R"({"type":"stdio","command":"/opt/t/tessaron","args":["mcp"],"env":{}})";
    const Case cases[] = {
        {"pretty, as Claude Code writes it",
         "{\n  \"numStartups\": 3,\n  \"mcpServers\": {\n    \"tessaron\": " + entry + "\n  }\n}\n", Found::entry,
         "/opt/t/tessaron"},
        {"compact", R"({"mcpServers":{"other":{"command":"x"},"tessaron":)" + entry + "}}", Found::entry,
         "/opt/t/tessaron"},
        {"no servers", R"({"numStartups":3})", Found::noEntry, ""},
        {"empty object", "{}", Found::noEntry, ""},
        {"another server only", R"({"mcpServers":{"other":{"command":"x"}}})", Found::noEntry, ""},
        {"a project's own servers do not count",
         R"({"projects":{"/w":{"mcpServers":{"tessaron":)" + entry + "}}}}", Found::noEntry, ""},
        {"strings holding brackets, quotes and backslashes before it",
         R"({"history":["{[\"}\\",": \"mcpServers\": {"],"x\\":"\\\"]}","mcpServers":{"tessaron":)" + entry + "}}",
         Found::entry, "/opt/t/tessaron"},
        {"a repeated member counts with its last value",
         R"({"mcpServers":{"tessaron":)" + entry + R"(},"mcpServers":{}})", Found::noEntry, ""},
        {"an escaped member name", R"({"mcp\u0053ervers":{"tessaron":)" + entry + "}}", Found::entry,
         "/opt/t/tessaron"},
        {"entry not an object", R"({"mcpServers":{"tessaron":"x"}})", Found::noEntry, ""},
        {"truncated", R"({"mcpServers":{"tessaron":{"command":"/opt/t/tess)", Found::unreadable, ""},
        {"truncated after the entry", R"({"mcpServers":{"tessaron":)" + entry + "}, \"x\": [1, 2", Found::unreadable,
         ""},
        {"not JSON", "mcpServers = tessaron\n", Found::unreadable, ""},
        {"garbage after the object", R"({"mcpServers":{}} trailing)", Found::unreadable, ""},
        {"words outside strings", R"({"a": [1, tessaron]})", Found::unreadable, ""},
        {"brackets that do not pair", R"({"a": [1, 2}, "mcpServers": {}})", Found::unreadable, ""},
        {"a top-level array", "[1, 2]", Found::unreadable, ""},
        {"empty", "", Found::unreadable, ""},
        {"servers that are not an object", R"({"mcpServers":[1]})", Found::noEntry, ""},
    };
    for (const Case &c : cases) {
        const auto got = claudeEntryFromText(c.text);
        EXPECT_EQ(got.found, c.found) << c.name;
        EXPECT_EQ(got.command, c.command) << c.name;
        if (c.found == Found::entry)
            EXPECT_EQ(got.args, std::vector<std::string>{"mcp"}) << c.name;
    }
}

} // namespace
