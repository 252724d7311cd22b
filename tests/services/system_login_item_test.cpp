#include "services/linux/system_login_item.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace tessaron {
namespace {

// The program in a folder of its own, running, while a package upgrade replaces its file: launch at login
// must name the path (where the new program now is), never the kernel's "… (deleted)" name of the old one,
// and the entry must read as on both for the old process and for the new program.
TEST(SystemLoginItemUpgrade, TheEntryStartsTheInstalledPathAfterTheBinaryIsReplaced) {
    ScriptDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", (dir.path() / "config").c_str()};
    ScopedEnv appImage{"APPIMAGE", nullptr};
    const std::filesystem::path program = dir.path() / "bin" / "tessaron";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(LOGIN_ITEM_PROBE, program);

    const auto run = [&](const char *command, const std::function<void(pid_t)> &whileWaiting) {
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        whileWaiting(pid);
        const std::string line = std::string(command) + "\n";
        EXPECT_EQ(::write(in[1], line.data(), line.size()), ssize_t(line.size()));
        ::close(in[1]);
        std::string answer;
        char buffer[256];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, std::size_t(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return answer;
    };

    const std::string answer = run("on", [&](pid_t pid) {
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        const auto runs = [&] {
            std::error_code ec;
            return std::filesystem::read_symlink(exe, ec).string();
        };
        for (int i = 0; i < 500 && runs() != program.string(); ++i)
            ::usleep(10000);
        ASSERT_EQ(runs(), program.string());
        // The upgrade: a new file renamed over the old one while it runs.
        const std::filesystem::path fresh = dir.path() / "bin" / ".tessaron.new";
        std::filesystem::copy_file(LOGIN_ITEM_PROBE, fresh);
        std::filesystem::rename(fresh, program);
        EXPECT_EQ(runs(), program.string() + " (deleted)");
    });
    EXPECT_EQ(answer, "enabled\n");
    const std::string entry = dir.read("config/autostart/tessaron.desktop");
    EXPECT_NE(entry.find("\nExec=" + program.string() + "\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("deleted"), std::string::npos) << entry;

    // The new program, started at the next login, reads the same entry as on.
    EXPECT_EQ(run("check", [](pid_t) {}), "enabled\n");
}

TEST(SystemLoginItemUpgrade, AnEntryNamingALinkToThisProgramReadsAsOn) {
    ScriptDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", dir.path().c_str()};
    ScopedEnv appImage{"APPIMAGE", nullptr};
    const std::filesystem::path link = dir.path() / "tessaron-link";
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), link);
    dir.file("autostart/tessaron.desktop", SystemLoginItem::entryText(link));
    EXPECT_TRUE(SystemLoginItem().isEnabled());
    dir.file("autostart/tessaron.desktop", SystemLoginItem::entryText(dir.path() / "elsewhere"));
    EXPECT_FALSE(SystemLoginItem().isEnabled());
}

} // namespace
} // namespace tessaron
