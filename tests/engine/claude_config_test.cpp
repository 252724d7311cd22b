// Our entry in ~/.claude.json, found by scanning the top level only.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>

#include "engine/agent_configs.h"
#include "engine/json_member_scan.h"

namespace {

using tessaron::engine::claudeEntryFromText;
using tessaron::engine::JsonMemberScan;
using Found = tessaron::engine::ServerEntry::Found;

struct Case {
    const char *name;
    std::string text;
    Found found;
    std::string command;
};

const std::string entry = R"({"type":"stdio","command":"/opt/t/tessaron","args":["mcp"],"env":{}})";

TEST(ClaudeConfig, FindsOnlyTheTopLevelEntry) {
    const Case cases[] = {
        {"pretty, as Claude Code writes it",
         "{\n  \"numStartups\": 3,\n  \"mcpServers\": {\n    \"tessaron\": " + entry + "\n  }\n}\n",
         Found::entry, "/opt/t/tessaron"},
        {"compact", R"({"mcpServers":{"other":{"command":"x"},"tessaron":)" + entry + "}}", Found::entry,
         "/opt/t/tessaron"},
        {"no servers", R"({"numStartups":3})", Found::noEntry, ""},
        {"empty object", "{}", Found::noEntry, ""},
        {"another server only", R"({"mcpServers":{"other":{"command":"x"}}})", Found::noEntry, ""},
        {"a project's own servers do not count",
         R"({"projects":{"/w":{"mcpServers":{"tessaron":)" + entry + "}}}}", Found::noEntry, ""},
        {"strings holding brackets, quotes and backslashes before it",
         R"({"history":["{[\"}\\",": \"mcpServers\": {"],"x\\":"\\\"]}","mcpServers":{"tessaron":)" + entry +
             "}}",
         Found::entry, "/opt/t/tessaron"},
        {"a repeated member counts with its last value",
         R"({"mcpServers":{"tessaron":)" + entry + R"(},"mcpServers":{}})", Found::noEntry, ""},
        {"an escaped member name", R"({"mcp\u0053ervers":{"tessaron":)" + entry + "}}", Found::entry,
         "/opt/t/tessaron"},
        {"entry not an object", R"({"mcpServers":{"tessaron":"x"}})", Found::noEntry, ""},
        {"truncated", R"({"mcpServers":{"tessaron":{"command":"/opt/t/tess)", Found::unreadable, ""},
        {"truncated after the entry", R"({"mcpServers":{"tessaron":)" + entry + "}, \"x\": [1, 2",
         Found::unreadable, ""},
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

// The file is scanned as it is read, a buffer at a time: wherever the pieces split the text (inside a
// string, between a backslash and what it escapes, inside the member's name or its value), the answer is
// the one for the whole text.
TEST(ClaudeConfig, PiecesGiveTheAnswerOfTheWholeText) {
    const std::pair<std::string, bool> texts[] = {
        {"{\n  \"numStartups\": 3,\n  \"mcpServers\": {\n    \"tessaron\": " + entry + "\n  }\n}\n", true},
        {R"({"history":["{[\"}\\",": \"mcpServers\": {"],"x\\":"\\\"]}","mcpServers":{"tessaron":)" + entry +
             "}}",
         true},
        {R"({"mcp\u0053ervers":{"tessaron":)" + entry + R"(},"n":-1.5e3,"t":true,"s":"mcpServers"})", true},
        {R"({"mcpServers":"\\\\","b":null})", true},
        {R"({"mcpServers":{"tessaron":{"command":"/opt/t/tess)", false},
        {R"({"a": [1, 2}, "mcpServers": {}})", false},
        {R"({"mcpServers":{}} trailing)", false},
    };
    for (const auto &[text, json] : texts) {
        JsonMemberScan whole("mcpServers");
        whole.feed(text);
        const auto expected = whole.finish();
        ASSERT_EQ(expected.has_value(), json) << text;
        if (json) {
            EXPECT_FALSE(expected->empty()) << text;
        }
        for (std::size_t size = 1; size < text.size(); ++size) {
            JsonMemberScan pieces("mcpServers");
            for (std::size_t at = 0; at < text.size(); at += size)
                pieces.feed(std::string_view(text).substr(at, size));
            EXPECT_EQ(pieces.finish(), expected) << text << " in pieces of " << size;
        }
    }
}

// A file larger than the read buffer, with the entry after the first buffer; then the same file cut short.
TEST(ClaudeConfig, ReadsAFileLargerThanItsBuffer) {
    char folder[] = "/tmp/claude-config-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path file = std::filesystem::path(folder) / ".claude.json";
    std::string text = R"({"projects":{)";
    for (int i = 0; i < 4000; ++i)
        text += (i ? "," : "") + std::string(R"("/w/p)") + std::to_string(i) +
                R"(":{"history":[{"display":"frame layout \"card\" grid \\ text"}],"mcpServers":{}})";
    text += R"(},"mcpServers":{"tessaron":)" + entry + "}}\n";
    ASSERT_GT(text.size(), 256u * 1024);
    std::ofstream(file, std::ios::binary) << text;
    const auto whole = tessaron::engine::readClaudeEntry(file);
    EXPECT_EQ(whole.found, Found::entry);
    EXPECT_EQ(whole.command, "/opt/t/tessaron");

    std::ofstream(file, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() - 3);
    EXPECT_EQ(tessaron::engine::readClaudeEntry(file).found, Found::unreadable);
    std::filesystem::remove_all(folder);
}

} // namespace
