// The engine's Figma lookup (no Qt) must find what the app's lookup finds: one table of desktop entries,
// both asked. (Both read the entry's text with core/desktop_entry_text, tested in tests/core.)

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/figma_client.h"
#include "services/linux/desktop_entry.h"
#include "services/linux/desktop_figma_app.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using tessaron::testing::ScopedEnv;

std::vector<std::string> words(const QStringList &list) {
    std::vector<std::string> out;
    for (const QString &w : list)
        out.push_back(w.toStdString());
    return out;
}

TEST(FigmaClient, FindsTheSameEntryAsTheApp) {
    QTemporaryDir temp;
    const fs::path root = temp.path().toStdString();
    const fs::path home = root / "home", data = root / "data", system = root / "system";
    fs::create_directories(home);
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv dataEnv("XDG_DATA_HOME", data.c_str());
    const std::string dirs = system.string();
    ScopedEnv dirsEnv("XDG_DATA_DIRS", dirs.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);

    const auto write = [](const fs::path &file, const std::string &text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    struct Case {
        const char *name;
        const char *figmaApp; // TESSARON_FIGMA_APP, or null
        std::vector<std::pair<fs::path, std::string>> files;
        const char *program; // what both must find, or null for nothing
    } const cases[] = {
        {"nothing installed", nullptr, {}, nullptr},
        {"the first known client",
         nullptr,
         {{data / "applications/figma-linux.desktop",
           "[Desktop Entry]\nType=Application\nExec=/opt/f/figma %U\n"}},
         "/opt/f/figma"},
        {"the snap's id in the system folder",
         nullptr,
         {{system / "applications/figma-linux_figma-linux.desktop",
           "[Desktop Entry]\nType=Application\nExec=/snap/bin/figma-linux %U\n"}},
         "/snap/bin/figma-linux"},
        {"a hidden entry in the home folder hides the system one",
         nullptr,
         {{data / "applications/figma-linux.desktop",
           "[Desktop Entry]\nType=Application\nHidden=true\nExec=/a\n"},
          {system / "applications/figma-linux.desktop", "[Desktop Entry]\nType=Application\nExec=/b\n"}},
         nullptr},
        {"a TryExec that is missing",
         nullptr,
         {{data / "applications/figma-desktop.desktop",
           "[Desktop Entry]\nType=Application\nTryExec=/no/such/program\nExec=/opt/figma\n"}},
         nullptr},
        {"not an application",
         nullptr,
         {{data / "applications/figma-linux.desktop", "[Desktop Entry]\nType=Link\nExec=/opt/figma\n"}},
         nullptr},
        {"keys of another group do not count",
         nullptr,
         {{data / "applications/figma-linux.desktop",
           "[Desktop Action new]\nExec=/wrong\n[Desktop Entry]\nType=Application\nExec=env A=1 /right %U\n"}},
         "/right"},
        {"TESSARON_FIGMA_APP without .desktop, under a vendor folder",
         "acme-figma",
         {{data / "applications/acme/figma.desktop",
           "[Desktop Entry]\nType=Application\nExec=/acme/figma\n"}},
         "/acme/figma"},
        {"TESSARON_FIGMA_APP with a slash is refused",
         "../figma-linux",
         {{data / "applications/figma-linux.desktop",
           "[Desktop Entry]\nType=Application\nExec=/opt/f/figma\n"}},
         nullptr},
    };
    for (const Case &c : cases) {
        fs::remove_all(data);
        fs::remove_all(system);
        for (const auto &[file, text] : c.files)
            write(file, text);
        ScopedEnv app("TESSARON_FIGMA_APP", c.figmaApp);
        const auto engine = tessaron::engine::findFigmaClient();
        const auto appEntry =
            tessaron::DesktopFigmaApp(tessaron::DesktopFigmaApp::entryIdsFromEnvironment()).entry();
        ASSERT_EQ(engine.has_value(), appEntry.has_value()) << c.name;
        EXPECT_EQ(engine.has_value(), c.program != nullptr) << c.name;
        if (engine && appEntry) {
            EXPECT_EQ(engine->program(), appEntry->program().toStdString()) << c.name;
            EXPECT_EQ(engine->program(), c.program) << c.name;
            EXPECT_EQ(engine->command, words(appEntry->command)) << c.name;
            EXPECT_EQ(engine->entryFile.string(), appEntry->path.toStdString()) << c.name;
        }
    }
}

TEST(FigmaClient, StartedOnceMeansTheProfileFolderExists) {
    QTemporaryDir temp;
    const fs::path home = temp.path().toStdString();
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    tessaron::engine::FigmaClient client;
    for (const auto &[id, folder] : std::vector<std::pair<std::string, std::string>>{
             {"figma-linux.desktop", ".config/figma-linux"},
             {"figma-linux_figma-linux.desktop", "snap/figma-linux/current/.config/figma-linux"},
             {"io.github.Figma_Linux.figma_linux.desktop",
              ".var/app/io.github.Figma_Linux.figma_linux/config/figma-linux"}}) {
        fs::create_directories(home / "share/applications");
        std::ofstream(home / "share/applications" / id) << "[Desktop Entry]\nType=Application\nExec=/x\n";
        ScopedEnv data("XDG_DATA_HOME", (home / "share").c_str());
        ScopedEnv app("TESSARON_FIGMA_APP", id.c_str());
        auto found = tessaron::engine::findFigmaClient();
        ASSERT_TRUE(found) << id;
        EXPECT_FALSE(tessaron::engine::figmaStartedOnce(*found)) << id;
        fs::create_directories(home / folder);
        EXPECT_TRUE(tessaron::engine::figmaStartedOnce(*found)) << id;
    }
}

TEST(FigmaClient, RunningMeansAProcessRunsTheEntrysProgram) {
    QTemporaryDir temp;
    const fs::path dir = temp.path().toStdString();
    const fs::path program = dir / "figma-linux";
    fs::copy_file("/bin/sleep", program);
    tessaron::engine::FigmaClient client;
    client.command = {"env", "A=1", program.string(), "%U"};
    EXPECT_FALSE(tessaron::engine::figmaRunning(client));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(program.c_str(), program.c_str(), "30", nullptr);
        ::_exit(127);
    }
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = tessaron::engine::figmaRunning(client);
        if (!seen)
            ::usleep(20000);
    }
    EXPECT_TRUE(seen);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_FALSE(tessaron::engine::figmaRunning(client));
}

} // namespace
