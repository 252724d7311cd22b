#include "core/desktop_entry_text.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

using Words = std::vector<std::string>;

TEST(DesktopEntryText, ExecIsSplitLikeALauncherWouldWithoutFieldCodes) {
    struct Case {
        const char *exec;
        Words words;
    };
    const Case cases[] = {
        {"/opt/figma-linux/figma-linux %U", {"/opt/figma-linux/figma-linux"}},
        {"figma %f --flag %i%c", {"figma", "--flag"}},
        {"x %i %c %k y", {"x", "y"}},
        {R"("/opt/My Apps/figma" --name="a b" 100%%)", {"/opt/My Apps/figma", "--name=a b", "100%"}},
        {R"("/opt/my figma/figma" --flag=%f 100%%)", {"/opt/my figma/figma", "--flag=", "100%"}},
        {R"("/opt/q\"uote\\d/app")", {R"(/opt/q"uote\d/app)"}},
        // Launchers read "%%" inside quotes as well (as the login item writes a path holding "%").
        {R"("/opt/my apps/100%%.AppImage" "%f")", {"/opt/my apps/100%.AppImage", ""}},
        // \s is a general escape (a space that splits); inside quotes \" \` \$ \\ stand for the character.
        {R"(a\sb "c\"d" "e\\$f")", {"a", "b", R"(c"d)", "e$f"}},
        {"env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/figma-linux %U",
         {"env", "BAMF_DESKTOP_FILE_HINT=/x.desktop", "/snap/bin/figma-linux"}},
        {"figma \"unterminated", {"figma", "unterminated"}},
        {"%", {"%"}},
        {"", {}},
        {"   ", {}},
        {R"("")", {""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopEntryText::splitExec(c.exec), c.words) << c.exec;
}

TEST(DesktopEntryText, TheProgramSkipsEnvAndItsSettings) {
    struct Case {
        Words command;
        std::string program;
    };
    const Case cases[] = {
        {{"/opt/figma/figma"}, "/opt/figma/figma"},
        {{"env", "A=1", "B=2", "/snap/bin/figma-linux"}, "/snap/bin/figma-linux"},
        {{"/usr/bin/env", "-i", "A=1", "figma", "--x=1"}, "figma"},
        {{"env", "A=1"}, ""},
        {{}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopEntryText::program(c.command), c.program) << ::testing::PrintToString(c.command);
}

TEST(DesktopEntryText, OnlyTheMainGroupsFirstKeysCount) {
    const auto keys = DesktopEntryText::mainGroup("# comment\n"
                                                  "[Desktop Action new]\nExec=/wrong\n"
                                                  "[Desktop Entry]\r\n"
                                                  "  Type = Application \r\n"
                                                  "Exec=/first %U\n"
                                                  "Exec=/second\n"
                                                  "=no key\n"
                                                  "Name[de]=Figma\n"
                                                  "[Other]\nHidden=true");
    EXPECT_EQ(keys, (std::map<std::string, std::string, std::less<>>{
                        {"Type", "Application"}, {"Exec", "/first %U"}, {"Name[de]", "Figma"}}));
}

TEST(DesktopEntryText, EntryIdsMayLieInVendorFolders) {
    EXPECT_EQ(DesktopEntryText::relativePaths("figma-linux.desktop"),
              (Words{"figma-linux.desktop", "figma/linux.desktop"}));
    EXPECT_EQ(DesktopEntryText::relativePaths("a-b-c.desktop"),
              (Words{"a-b-c.desktop", "a/b-c.desktop", "a-b/c.desktop"}));
    EXPECT_EQ(DesktopEntryText::relativePaths("-a-b.desktop"), (Words{"-a-b.desktop"}));
    for (const char *refused : {"", "../figma-linux.desktop", "apps/figma.desktop", ".hidden.desktop"})
        EXPECT_EQ(DesktopEntryText::relativePaths(refused), Words{}) << refused;
}

TEST(DesktopEntryText, GeneralEscapesAreUndoneOthersKept) {
    EXPECT_EQ(DesktopEntryText::unescape(R"(a\sb\tc\nd\re\\f\$g\)"), "a b\tc\nd\re\\f\\$g\\");
}

} // namespace
} // namespace tessaron
