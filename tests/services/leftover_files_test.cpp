// Writes cut short by kill -9, many times over, then a start: nothing temporary is left in the folders
// the application writes to, and the files themselves are whole.
#include "services/leftover_files.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/atomic_file.h"
#include "support/scoped_env.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;

// Files in `folder` whose names are not in `keep`.
std::vector<std::string> othersIn(const std::filesystem::path &folder, const std::set<std::string> &keep) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (!keep.count(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    return names;
}

TEST(LeftoverFiles, KilledWritesLeaveNothingBehindAfterTheNextStart) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::string config = home.path().toStdString() + "/config";
    testing::ScopedEnv homeEnv("HOME", home.path().toUtf8().constData());
    testing::ScopedEnv configEnv("XDG_CONFIG_HOME", config.c_str());
    const auto folders = LeftoverFiles::applicationFolders();
    ASSERT_EQ(folders.home, std::filesystem::path(home.path().toStdString()) / ".tessaron");
    ASSERT_EQ(folders.autostart, std::filesystem::path(config) / "autostart");

    // One whole version first, however slow the machine: every kill after it must leave one.
    {
        QProcess writer;
        writer.start(QStringLiteral(LEFTOVER_WRITER), {});
        ASSERT_TRUE(writer.waitForStarted(5000));
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!std::filesystem::exists(folders.home / "agent-paths.json") &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        writer.kill();
        writer.waitForFinished(5000);
        ASSERT_TRUE(std::filesystem::exists(folders.home / "agent-paths.json"));
    }

    std::mt19937 random(15);
    int leftBehind = 0;
    for (int round = 0; round < 150; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(LEFTOVER_WRITER), {});
        ASSERT_TRUE(writer.waitForStarted(5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
        writer.kill(); // SIGKILL
        writer.waitForFinished(5000);
    }
    const std::set<std::string> home_{"agent-paths.json"}, autostart{"tessaron.desktop"},
        preferences{"tessaron.conf"};
    leftBehind = int(othersIn(folders.home, home_).size() + othersIn(folders.autostart, autostart).size() +
                     othersIn(QFileInfo(folders.preferencesFile).path().toStdString(), preferences).size());
    std::printf("left behind by 150 kills: %d\n", leftBehind);

    // A lock file its writer had no time to fill counts as stale after two seconds.
    std::this_thread::sleep_for(2100ms);
    LeftoverFiles::sweep(LeftoverFiles::applicationFolders()); // what a start does
    EXPECT_EQ(othersIn(folders.home, home_), std::vector<std::string>{});
    EXPECT_EQ(othersIn(folders.autostart, autostart), std::vector<std::string>{});
    EXPECT_EQ(othersIn(QFileInfo(folders.preferencesFile).path().toStdString(), preferences),
              std::vector<std::string>{});

    // What is left is whole: the agent paths file is one complete version.
    std::ifstream in(folders.home / "agent-paths.json");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(text.size(), 200'000 + 19u);
    EXPECT_EQ(text.substr(text.size() - 3), "\"}\n");
}

TEST(LeftoverFiles, OnlyTemporariesOfWritersThatAreGoneAreRemoved) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    // A process id that is surely not running: a child that has been reaped.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string goneTemp = ".x.json.tessaron-tmp." + std::to_string(gone) + ".AbC123";
    const std::string liveTemp = ".x.json.tessaron-tmp." + std::to_string(::getpid()) + ".AbC123";
    for (const std::string &name : {goneTemp, liveTemp, std::string("x.json"), std::string(".x.json.AbC123"),
                                    ".x.json.tessaron-tmp." + std::to_string(gone) + ".toolong7"})
        std::ofstream(folder / name) << "{}";
    EXPECT_EQ(removeStaleTemporaries(folder), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / goneTemp));
    EXPECT_TRUE(std::filesystem::exists(folder / liveTemp)) << "its writer may still be at work";
    EXPECT_TRUE(std::filesystem::exists(folder / "x.json"));
    EXPECT_TRUE(std::filesystem::exists(folder / ".x.json.AbC123")) << "not one of ours";

    // And writing leaves nothing behind.
    writeFileAtomically(folder / "y.json", "{}");
    EXPECT_EQ(othersIn(folder, {"x.json", "y.json", ".x.json.AbC123", liveTemp,
                                ".x.json.tessaron-tmp." + std::to_string(gone) + ".toolong7"}),
              std::vector<std::string>{});
}

} // namespace
} // namespace tessaron
