#include "services/linux/system_login_item.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/script_dir.h"

namespace tessaron {
namespace {

using testing::ScopedEnv;
using testing::ScriptDir;

class SystemLoginItemTest : public ::testing::Test {
  protected:
    ScriptDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().c_str()};
    ScopedEnv appImage{"APPIMAGE", nullptr};
    SystemLoginItem item;

    std::string entry() const { return config.read("autostart/tessaron.desktop"); }
    void writeEntry(const std::string &text) const { config.file("autostart/tessaron.desktop", text); }
    std::string self() const { return std::filesystem::read_symlink("/proc/self/exe").string(); }
};

TEST_F(SystemLoginItemTest, EnablingWritesAnAutostartEntryForTheRunningApp) {
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(SystemLoginItem::entryFile(), config.path() / "autostart" / "tessaron.desktop");
    const std::string text = entry();
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
    for (const std::string &line :
         std::vector<std::string>{"Type=Application", "Exec=" + self(), "X-GNOME-Autostart-enabled=true",
                                  "X-LXQt-Need-Tray=true", "X-GNOME-Autostart-Delay=5"})
        EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << " in\n" << text;

    item.setEnabled(false);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(std::filesystem::exists(SystemLoginItem::entryFile()));
}

TEST_F(SystemLoginItemTest, EnablingWhenEnabledTouchesNothing) {
    item.setEnabled(true);
    writeEntry(entry() + "# edited by hand\n");
    struct stat before {};
    ::stat(SystemLoginItem::entryFile().c_str(), &before);
    item.setEnabled(true);
    struct stat after {};
    ::stat(SystemLoginItem::entryFile().c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_TRUE(entry().ends_with("# edited by hand\n"));
}

TEST_F(SystemLoginItemTest, DisablingWhenNotRegisteredFails) {
    EXPECT_THROW(item.setEnabled(false), std::runtime_error);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(std::filesystem::exists(SystemLoginItem::entryFile()));
}

TEST_F(SystemLoginItemTest, EntriesThatDoNotStartUsAtLoginReadAsDisabled) {
    const std::string ours = "[Desktop Entry]\nType=Application\nExec=" + self() + "\n";
    struct Case {
        const char *name;
        std::string text;
        bool enabled;
    };
    const Case cases[] = {
        {"ours", ours, true},
        {"ours with spaces around =", "[Desktop Entry]\nExec = " + self() + " --quiet\n", true},
        {"hidden", ours + "Hidden=true\n", false},
        {"switched off in the session settings", ours + "X-GNOME-Autostart-enabled=false\n", false},
        {"another program", "[Desktop Entry]\nExec=/usr/bin/other\n", false},
        {"Exec in another group",
         "[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=" + self() + "\n", false},
        {"empty", "", false},
    };
    for (const auto &c : cases) {
        writeEntry(c.text);
        EXPECT_EQ(item.isEnabled(), c.enabled) << c.name;
    }
    // Enabling replaces an entry that does not start us; disabling leaves one alone and fails.
    writeEntry(ours + "Hidden=true\n");
    EXPECT_THROW(item.setEnabled(false), std::runtime_error);
    EXPECT_TRUE(std::filesystem::exists(SystemLoginItem::entryFile()));
    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(entry().find("Hidden"), std::string::npos);
}

TEST_F(SystemLoginItemTest, AppImageIsStartedRatherThanItsMountPoint) {
    const std::string image = (config.path() / "my apps" / "Tess$aron \"new\" 100%.AppImage").string();
    ScopedEnv env("APPIMAGE", image.c_str());
    EXPECT_EQ(SystemLoginItem::applicationPath(), image);
    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    const std::string exec = "Exec=\"" + (config.path() / "my apps").string() +
                             "/Tess\\\\$aron \\\\\"new\\\\\" 100%%.AppImage\"\n";
    EXPECT_NE(entry().find(exec), std::string::npos) << entry();
}

TEST_F(SystemLoginItemTest, PathsADesktopEntryCannotHoldAreRefused) {
    ScopedEnv env("APPIMAGE", "/opt/Tess\naron.AppImage");
    EXPECT_THROW(item.setEnabled(true), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(SystemLoginItem::entryFile()));
}

TEST_F(SystemLoginItemTest, DefaultFolderIsConfigInHome) {
    ScriptDir home;
    ScopedEnv homeEnv("HOME", home.path().c_str());
    for (const char *value : {static_cast<const char *>(nullptr), "", "relative/dir"}) {
        ScopedEnv env("XDG_CONFIG_HOME", value);
        EXPECT_EQ(SystemLoginItem::entryFile(), home.path() / ".config" / "autostart" / "tessaron.desktop");
    }
    ScopedEnv env("XDG_CONFIG_HOME", nullptr);
    item.setEnabled(true); // creates the missing folders
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".config" / "autostart" / "tessaron.desktop"));
}

} // namespace
} // namespace tessaron
