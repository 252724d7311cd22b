#include "engine/relay/install_token.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tessaron::engine::relay {
namespace {

const std::string current(64, 'a');
const std::string previous = std::string(63, 'b') + "c";

std::filesystem::path writeToken(const std::string &text) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("tessaron-token-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::ofstream(file) << text;
    return file;
}

TEST(InstallToken, MatchesTheCurrentAndThePreviousTokenOnly) {
    const auto file = writeToken(R"({"current":")" + current + R"(","previous":")" + previous + R"(","issuedMs":1})");
    const auto tokens = InstallTokens::read(file);
    std::filesystem::remove(file);
    EXPECT_EQ(tokens.match(current), TokenMatch::current);
    EXPECT_EQ(tokens.match(previous), TokenMatch::previous);
    EXPECT_EQ(tokens.match(current.substr(0, 63)), TokenMatch::none);
    EXPECT_EQ(tokens.match(current + "a"), TokenMatch::none);
    EXPECT_EQ(tokens.match(""), TokenMatch::none);
    EXPECT_EQ(tokens.match(std::string(64, 'A')), TokenMatch::none);
}

TEST(InstallToken, AnUnusableFileAcceptsNothing) {
    const std::string cases[] = {
        "",
        "not json",
        R"({"current":"short","previous":""})",
        R"({"current":")" + std::string(64, 'z') + R"(","previous":""})", // not hex
        R"({"current":42})",
    };
    for (const auto &text : cases) {
        const auto file = writeToken(text);
        const auto tokens = InstallTokens::read(file);
        std::filesystem::remove(file);
        EXPECT_EQ(tokens.match(""), TokenMatch::none) << text;
        EXPECT_EQ(tokens.match("short"), TokenMatch::none) << text;
        EXPECT_EQ(tokens.match(std::string(64, 'z')), TokenMatch::none) << text;
    }
    EXPECT_EQ(InstallTokens::read("/nonexistent/tessaron-token").match(current), TokenMatch::none);
}

TEST(InstallToken, AnEmptyPreviousTokenMatchesNoEmptyPresentation) {
    const auto file = writeToken(R"({"current":")" + current + R"(","previous":"","issuedMs":1})");
    const auto tokens = InstallTokens::read(file);
    std::filesystem::remove(file);
    EXPECT_EQ(tokens.match(""), TokenMatch::none);
    EXPECT_FALSE(sameSecret("", ""));
}

} // namespace
} // namespace tessaron::engine::relay
