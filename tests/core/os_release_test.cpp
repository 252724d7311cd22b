#include "core/os_release.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

constexpr char debian[] = R"os(PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"
NAME="Debian GNU/Linux"
VERSION_ID="12"
VERSION="12 (bookworm)"
ID=debian
)os";

TEST(OsReleaseTest, Fields) {
    EXPECT_EQ(OsRelease::field(debian, "PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(OsRelease::field(debian, "ID"), "debian");
    EXPECT_EQ(OsRelease::field(debian, "NAME"), "Debian GNU/Linux");
    EXPECT_EQ(OsRelease::field(debian, "VERSION_CODENAME"), std::nullopt);
    EXPECT_EQ(OsRelease::field("# VERSION_ID=1\nVERSION_ID='22.04'\r\n", "VERSION_ID"), "22.04");
    EXPECT_EQ(OsRelease::field(R"(PRETTY_NAME="A \"quoted\" name")", "PRETTY_NAME"), R"(A "quoted" name)");
    EXPECT_EQ(OsRelease::field("PRETTY_NAME=\"unterminated\nID=x", "PRETTY_NAME"), std::nullopt);
}

TEST(OsReleaseTest, OsMajor) {
    const std::tuple<const char *, const char *, int> cases[] = {
        {debian, "6.1.0-18-amd64", 12},
        {"VERSION_ID=22.04", "5.15.0", 22},
        {"VERSION_ID=\"39\"", "6.5.6", 39},
        {"ID=arch", "6.7.4-arch1-1", 6},        // rolling release: no VERSION_ID
        {"VERSION_ID=\"rolling\"", "6.2.1", 6}, // no leading number
        {"", "5.10.0", 5},
        {"", "", 0},
        {"VERSION_ID=99999999999999", "4.1", 4}, // does not fit
    };
    for (const auto &[text, kernel, major] : cases)
        EXPECT_EQ(OsRelease::osMajor(text, kernel), major) << text << " / " << kernel;
}

TEST(OsReleaseTest, VersionText) {
    EXPECT_EQ(OsRelease::versionText(debian, "Linux 6.1.0 #1"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(OsRelease::versionText("ID=x\nPRETTY_NAME=\"\"", "Linux 6.1.0 #1"), "Linux 6.1.0 #1");
    EXPECT_EQ(OsRelease::versionText("", "Linux 6.1.0 #1"), "Linux 6.1.0 #1");
}

} // namespace
} // namespace tessaron
