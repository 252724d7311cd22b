#include "services/agent_paths.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/script_dir.h"

namespace tessaron::AgentPaths {
namespace {

using tessaron::testing::ScriptDir;

class AgentPathsTest : public ::testing::Test {
  protected:
    ScriptDir home;
    std::filesystem::path at() const { return file(home.path()); }
    std::string content() const { return home.read(".tessaron/agent-paths.json"); }
    void existing(const std::string &text) const { home.file(".tessaron/agent-paths.json", text); }
};

TEST_F(AgentPathsTest, FileLivesInTheHiddenFolderOfHome) {
    EXPECT_EQ(file("/home/ada"), std::filesystem::path("/home/ada/.tessaron/agent-paths.json"));
}

TEST_F(AgentPathsTest, FirstSaveCreatesTheFolderAndWritesPrettySortedJson) {
    EXPECT_EQ(save("/home/ada/.local/bin/claude", home.path()), Kind::claude);
    EXPECT_EQ(content(), "{\n  \"claude\": \"/home/ada/.local/bin/claude\"\n}\n");
    // Nothing but the file itself is left in the folder (no temporary files).
    int entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(at().parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(AgentPathsTest, SavingOneKindKeepsTheOtherAndForeignStringMembers) {
    existing(R"({"codex": "/opt/codex/bin/codex", "zeta": "kept"})");
    EXPECT_EQ(save("/home/ada/Claude-Code/bin/run", home.path()), Kind::claude);
    EXPECT_EQ(content(), "{\n  \"claude\": \"/home/ada/Claude-Code/bin/run\",\n"
                         "  \"codex\": \"/opt/codex/bin/codex\",\n  \"zeta\": \"kept\"\n}\n");
    EXPECT_EQ(save("/usr/local/bin/claude", home.path()), Kind::claude); // a kind again replaces its path
    EXPECT_EQ(nlohmann::json::parse(content())["claude"], "/usr/local/bin/claude");
}

TEST_F(AgentPathsTest, UnusableExistingFileStartsAfresh) {
    const char *cases[] = {
        R"({"codex": "/opt/codex", "count": 2})", // one non-string member drops them all
        R"(["codex"])",
        "not json",
        "",
        R"({"codex": null})",
    };
    for (const char *old : cases) {
        existing(old);
        EXPECT_EQ(save("/x/.codex/bin/agent", home.path()), Kind::codex) << old;
        EXPECT_EQ(nlohmann::json::parse(content()), (nlohmann::json{{"codex", "/x/.codex/bin/agent"}}))
            << old;
    }
}

TEST_F(AgentPathsTest, UnrecognisedProgramWritesNothing) {
    EXPECT_THROW(save("/usr/bin/python3", home.path()), NotAnAgent);
    EXPECT_FALSE(std::filesystem::exists(at().parent_path()));
    existing(R"({"codex": "/opt/codex"})");
    EXPECT_THROW(save("/x/claude-code/codex-cli/run", home.path()), NotAnAgent);
    EXPECT_EQ(content(), R"({"codex": "/opt/codex"})");
}

TEST_F(AgentPathsTest, ReplacesTheFileAsAWholeRatherThanRewritingIt) {
    existing(R"({"codex": "/opt/codex"})");
    std::ifstream reader(at()); // a reader that opened the old file keeps seeing the old content
    save("/bin/claude", home.path());
    const std::string seen(std::istreambuf_iterator<char>(reader), {});
    EXPECT_EQ(seen, R"({"codex": "/opt/codex"})");
    EXPECT_NE(content(), seen);
}

TEST_F(AgentPathsTest, FolderThatCannotBeCreatedFails) {
    home.file(".tessaron", "a file where the folder should be");
    EXPECT_THROW(save("/bin/claude", home.path()), std::filesystem::filesystem_error);
    EXPECT_EQ(home.read(".tessaron"), "a file where the folder should be");
}

TEST_F(AgentPathsTest, PathThatIsNotUtf8FailsAndKeepsTheOldFile) {
    existing(R"({"codex": "/opt/codex"})");
    EXPECT_ANY_THROW(save("/home/\xff/claude", home.path()));
    EXPECT_EQ(content(), R"({"codex": "/opt/codex"})");
}

} // namespace
} // namespace tessaron::AgentPaths
