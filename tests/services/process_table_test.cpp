#include "services/linux/process_table.h"

#include <filesystem>
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A /proc of our own: each process is a folder with an exe link and a stat file.
class FakeProc : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string root() const { return dir.path().toStdString(); }
    void run(std::int64_t pid, const std::string &exe, std::int64_t parent = 1) {
        const fs::path folder = fs::path(root()) / std::to_string(pid);
        fs::create_directories(folder);
        fs::remove(folder / "exe");
        fs::create_symlink(exe, folder / "exe");
        std::ofstream(folder / "stat") << pid << " (a) b) S " << parent << " 1 1 0\n";
    }
    void end(std::int64_t pid) { fs::remove_all(fs::path(root()) / std::to_string(pid)); }
    // The id taken by a new process between two looks: a new folder (with an inode of its own).
    void reuse(std::int64_t pid, const std::string &exe) {
        run(pid + 100000, exe);
        end(pid);
        fs::rename(fs::path(root()) / std::to_string(pid + 100000), fs::path(root()) / std::to_string(pid));
    }
    std::vector<std::int64_t> pids(ProcessTable &table) {
        std::vector<std::int64_t> out;
        for (const ProcessInfo &p : table.matching("figma", isFigma))
            out.push_back(p.pid);
        std::sort(out.begin(), out.end());
        return out;
    }

    QTemporaryDir dir;
    std::chrono::steady_clock::time_point now{};
    ProcessTable::Matcher isFigma = [](const std::string &exe) { return exe == "/opt/figma/figma"; };
};

TEST_F(FakeProc, RenewalSeesNewProcessesExecsOfYoungOnesAndReusedIds) {
    ProcessTable table(root(), [this] { return now; });
    run(10, "/usr/bin/bash");
    run(11, "/opt/figma/figma (deleted)"); // replaced by an upgrade while it runs: still Figma
    fs::create_directories(fs::path(root()) / "self");
    EXPECT_EQ(pids(table), (std::vector<std::int64_t>{11}));

    // A launcher that execs Figma shortly after it started.
    run(12, "/bin/sh");
    EXPECT_EQ(pids(table), (std::vector<std::int64_t>{11}));
    now += 2s;
    run(12, "/opt/figma/figma");
    EXPECT_EQ(pids(table), (std::vector<std::int64_t>{11, 12}));

    // Once a process is old, its executable is remembered rather than read again.
    now += ProcessTable::youngFor + 1s;
    run(10, "/opt/figma/figma");
    EXPECT_EQ(pids(table), (std::vector<std::int64_t>{11, 12}));

    // Gone processes are forgotten; an id taken by a new process is looked at afresh (its folder is new).
    end(11);
    EXPECT_EQ(pids(table), (std::vector<std::int64_t>{12}));
    reuse(10, "/opt/figma/figma");
    EXPECT_EQ(pids(table), (std::vector<std::int64_t>{10, 12}));

    // The same answers as looking at everything afresh.
    std::vector<std::int64_t> full;
    for (const ProcessInfo &p : ProcessTable::fullScan(root(), isFigma))
        full.push_back(p.pid);
    std::sort(full.begin(), full.end());
    EXPECT_EQ(full, pids(table));

    // Another matcher starts from scratch.
    EXPECT_EQ(table.matching("bash", [](const std::string &exe) { return exe == "/usr/bin/bash"; }).size(),
              0u);
}

TEST_F(FakeProc, ParentIsReadAfterTheCommandName) {
    run(20, "/opt/figma/figma", 7);
    EXPECT_EQ(ProcessTable::parentOf(root(), 20), 7);
    EXPECT_EQ(ProcessTable::parentOf(root(), 21), 0);
    EXPECT_EQ(ProcessTable::executableOf(root(), 21), "");
}

} // namespace
} // namespace tessaron
