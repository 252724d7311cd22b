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
                      ("tessaron-token-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::ofstream(file) << text;
    return file;
}

std::optional<InstallToken> readText(const std::string &text) {
    const auto file = writeToken(text);
    auto token = readInstallToken(file);
    std::filesystem::remove(file);
    return token;
}

TEST(InstallToken, ReadsTheCurrentAndPreviousTokenAndWhenItWasIssued) {
    const auto token =
        readText(R"({"current":")" + current + R"(","previous":")" + previous + R"(","issuedMs":17})");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->current, current);
    EXPECT_EQ(token->previous, previous);
    EXPECT_EQ(token->issuedMs, 17);
}

TEST(InstallToken, HexDigitsInCapitalsAreTheSameToken) {
    const auto token = readText(R"({"current":")" + std::string(64, 'A') + R"(","previous":")" +
                                std::string(64, 'F') + R"("})");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->current, std::string(64, 'a'));
    EXPECT_EQ(token->previous, std::string(64, 'f'));
}

TEST(InstallToken, AMalformedPreviousTokenReadsAsNone) {
    for (const std::string &bad :
         {std::string(), std::string("short"), std::string(64, 'z'), current + "a"}) {
        const auto token = readText(R"({"current":")" + current + R"(","previous":")" + bad + R"("})");
        ASSERT_TRUE(token) << bad;
        EXPECT_EQ(token->previous, "") << bad;
    }
}

TEST(InstallToken, AnUnusableFileIsNoToken) {
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        R"({"current":"short","previous":""})",
        R"({"current":")" + std::string(64, 'z') + R"(","previous":""})", // not hex
        R"({"current":")" + current + R"(a"})",                           // 65 digits
        R"({"current":42})",
        R"({"previous":")" + previous + R"("})",
        R"({"current":")" + current + R"(","pad":")" + std::string(5000, ' ') +
            R"("})", // past the size a token file has
    };
    for (const auto &text : cases)
        EXPECT_FALSE(readText(text)) << text;
    EXPECT_FALSE(readInstallToken("/nonexistent/tessaron-token"));
    EXPECT_FALSE(readInstallToken(std::filesystem::temp_directory_path())); // a folder in its place
}

TEST(InstallToken, SecretsCompareWhole) {
    struct Case {
        std::string expected, presented;
        bool same;
    } cases[] = {
        {current, current, true},
        {current, current.substr(0, 63), false},
        {current, current + "a", false},
        {current, std::string(63, 'a') + "b", false},
        {current, "", false},
        {"", "", false},
        {"", "a", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sameSecret(c.expected, c.presented), c.same) << c.expected << " / " << c.presented;
}

TEST(InstallToken, LowerHexIsExactlyThatManyLowercaseDigits) {
    EXPECT_TRUE(isLowerHex("0123456789abcdef", 16));
    EXPECT_FALSE(isLowerHex("0123456789ABCDEF", 16));
    EXPECT_FALSE(isLowerHex("0123456789abcdeg", 16));
    EXPECT_FALSE(isLowerHex("0123456789abcde", 16));
    EXPECT_FALSE(isLowerHex("", 16));
}

} // namespace
} // namespace tessaron::engine::relay
