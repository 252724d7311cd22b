// Our entry in Codex's config.toml, in each way TOML lets one write it.

#include <gtest/gtest.h>

#include <string>

#include "engine/agent_configs.h"

namespace {

using tessaron::engine::codexEntryFromText;
using Found = tessaron::engine::ServerEntry::Found;

TEST(CodexConfig, ReadsTheEntryInEveryTomlForm) {
    struct Case {
        const char *name;
        std::string text;
        Found found;
        std::string command;
        bool enabled;
    } const cases[] = {
        {"a table, as codex writes it",
         "model = \"o3\"\n\n[mcp_servers.tessaron]\ncommand = \"/t/tessaron\"\nargs = [\"mcp\"]\n",
         Found::entry, "/t/tessaron", true},
        {"dotted keys",
         "mcp_servers.tessaron.command = \"/t/tessaron\"\nmcp_servers.tessaron.args = [\"mcp\"]\n",
         Found::entry, "/t/tessaron", true},
        {"an inline table", "mcp_servers = { tessaron = { command = \"/t/tessaron\", args = [\"mcp\"] } }\n",
         Found::entry, "/t/tessaron", true},
        {"switched off",
         "[mcp_servers.tessaron]\ncommand = \"/t/tessaron\"\nargs = [\"mcp\"]\nenabled = false\n",
         Found::entry, "/t/tessaron", false},
        {"another server only", "[mcp_servers.other]\ncommand = \"x\"\n", Found::noEntry, "", true},
        {"nothing about servers", "# just a comment\nmodel = \"o3\"\n", Found::noEntry, "", true},
        {"empty", "", Found::noEntry, "", true},
        {"truncated", "[mcp_servers.tessaron]\ncommand = \"/t/tess", Found::unreadable, "", true},
        {"not TOML", "{\"mcp_servers\": {}}\n", Found::unreadable, "", true},
        {"a duplicate table",
         "[mcp_servers.tessaron]\ncommand = \"a\"\n[mcp_servers.tessaron]\ncommand = \"b\"\n",
         Found::unreadable, "", true},
    };
    for (const auto &c : cases) {
        const auto got = codexEntryFromText(c.text);
        EXPECT_EQ(got.found, c.found) << c.name;
        EXPECT_EQ(got.command, c.command) << c.name;
        EXPECT_EQ(got.enabled, c.enabled) << c.name;
        if (c.found == Found::entry)
            EXPECT_EQ(got.args, std::vector<std::string>{"mcp"}) << c.name;
    }
}

} // namespace
