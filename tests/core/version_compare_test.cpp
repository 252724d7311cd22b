#include "core/version_compare.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

using VersionCompare::Version;

struct ParseCase {
    const char *text;
    std::optional<Version> expected;
};

TEST(VersionCompareTest, Parse) {
    const ParseCase cases[] = {
        {"1.2.3", Version{1, 2, 3}},
        {"v1.10.0", Version{1, 10, 0}},
        {"V2.0.0", Version{2, 0, 0}},
        {"2", Version{2, 0, 0}},
        {"2.1", Version{2, 1, 0}},
        {"  1.2.3\n", Version{1, 2, 3}},
        {"\tv1.2\r\n", Version{1, 2, 0}},
        {"007.08.09", Version{7, 8, 9}},
        {"9223372036854775807", Version{INT64_MAX, 0, 0}},
        {"9223372036854775808", std::nullopt}, // beyond a signed 64-bit integer
        {"", std::nullopt},
        {"v", std::nullopt},
        {"vv1.2.3", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.", std::nullopt},
        {".1.2", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"release-1", std::nullopt},
        {"1.2.3 (45)", std::nullopt},
        {"+1.2.3", std::nullopt},
        {"-1.2.3", std::nullopt},
        {"1. 2.3", std::nullopt},
        {"１.2.3", std::nullopt}, // a full-width digit is not an ASCII digit
    };
    for (const auto &c : cases)
        EXPECT_EQ(VersionCompare::parse(c.text), c.expected) << '"' << c.text << '"';
}

struct NewerCase {
    const char *version;
    const char *than;
    bool newer;
};

TEST(VersionCompareTest, IsNewerComparesNumbersFromTheLeft) {
    const NewerCase cases[] = {
        {"1.10.0", "1.9.3", true}, {"2.0.0", "1.9.9", true},  {"1.2", "1.1.9", true},
        {"1.2.0", "1.2", false},   {"1.2.3", "1.2.3", false}, {"1.2.3", "1.2.4", false},
        {"1.0.1", "1.0.0", true},  {"0.0.1", "0", true},      {"1.2.3", "1.2.3 (45)", false},
        {"bad", "1.0.0", false},   {"10", "9.99.99", true},   {"v1.0.0", "V0.9", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VersionCompare::isNewer(c.version, c.than), c.newer) << c.version << " than " << c.than;
}

struct TagCase {
    const char *reply;
    const char *running;
    std::optional<std::string> expected;
};

TEST(VersionCompareTest, NewerReleaseTagReadsTheReplyLeniently) {
    const TagCase cases[] = {
        {R"({"tag_name":"v1.10.0"})", "1.9.3", "1.10.0"},
        {R"({"tag_name":"V2.0.0","name":"x"})", "1.9.9", "2.0.0"},
        {R"({"tag_name":"1.2"})", "1.1.9", "1.2"},           // returned as written, no zero added
        {R"({"tag_name":" v1.3.0 "})", "1.2.0", " v1.3.0 "}, // blanks kept, so no leading v to drop
        {R"({"tag_name":"v1.2.0 "})", "1.1.0", "1.2.0 "},
        {R"({"tag_name":"1.2.0"})", "1.2", std::nullopt},
        {R"({"tag_name":"v1.2.3"})", "1.2.4", std::nullopt},
        {R"({"tag_name":"v1.2.3"})", "1.2.3", std::nullopt},
        {R"({"tag_name":"1.2.3-beta"})", "1.0.0", std::nullopt},
        {R"({"tag_name":"1.2.3.4"})", "1.0.0", std::nullopt},
        {R"({"tag_name":"1..3"})", "1.0.0", std::nullopt},
        {R"({"tag_name":"release-1"})", "1.0.0", std::nullopt},
        {R"({"tag_name":"9.9.9"})", "1.2.3 (45)", std::nullopt},
        {R"({"tag_name":2})", "1.0.0", std::nullopt},
        {R"({"tag_name":null})", "1.0.0", std::nullopt},
        {R"({"name":"v9.0.0"})", "1.0.0", std::nullopt},
        {R"(["v9.0.0"])", "1.0.0", std::nullopt},
        {R"("v9.0.0")", "1.0.0", std::nullopt},
        {"not json", "1.0.0", std::nullopt},
        {"", "1.0.0", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VersionCompare::newerReleaseTag(c.reply, c.running), c.expected)
            << c.reply << " vs " << c.running;
}

} // namespace
} // namespace tessaron
