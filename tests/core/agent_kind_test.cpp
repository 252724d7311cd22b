#include "core/agent_kind.h"

#include <gtest/gtest.h>

namespace tessaron::AgentPaths {
namespace {

struct Case {
    const char *path;
    std::optional<Kind> expected;
};

TEST(AgentKind, RecognisesByFileNameThenWholeFolderNames) {
    const Case cases[] = {
        {"/opt/tools/Claude", Kind::claude},
        {"/home/u/bin/CODEX", Kind::codex},
        {"/home/u/.claude/local/codex", Kind::codex}, // the file name decides first
        {"/home/u/.claude/local/node_modules/.bin/run", Kind::claude},
        {"/home/u/Claude-Code/bin/run", Kind::claude},
        {"/home/u/.codex/bin/agent", Kind::codex},
        {"/usr/lib/codex-cli/bin/agent", Kind::codex},
        {"/x/claude-code/codex-cli/run", std::nullopt}, // both agents match
        {"/x/claude-desktop/run", std::nullopt},        // only whole folder names count
        {"/x/myclaude/codexer/run", std::nullopt},
        {"/usr/bin/python3", std::nullopt},
        {"claude-code/run", Kind::claude}, // relative paths work too
        {"/claude", Kind::claude},
        {"/home/u/claude.sh", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kind(c.path), c.expected) << c.path;
}

TEST(AgentKind, RawValuesRoundTripExactly) {
    EXPECT_EQ(rawValue(Kind::claude), "claude");
    EXPECT_EQ(rawValue(Kind::codex), "codex");
    EXPECT_EQ(kindFromRaw("codex"), Kind::codex);
    EXPECT_EQ(kindFromRaw("Claude"), std::nullopt);
    EXPECT_EQ(kindFromRaw(""), std::nullopt);
}

} // namespace
} // namespace tessaron::AgentPaths
