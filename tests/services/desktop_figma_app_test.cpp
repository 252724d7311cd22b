#include "services/linux/desktop_figma_app.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace tessaron {
namespace {

class DataDirs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        savedHome = qgetenv("XDG_DATA_HOME");
        savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", (dir.path() + "/home").toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.path() + "/sys1:" + dir.path() + "/sys2").toUtf8());
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", savedHome);
        qputenv("XDG_DATA_DIRS", savedDirs);
    }
    QString write(const QString &relative, const QString &text) {
        const QString path = dir.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }
    static QString entryText(const QString &exec, const QString &extra = {}) {
        return "[Desktop Entry]\nType=Application\nName=Figma\nExec=" + exec + "\n" + extra +
               "[Desktop Action new]\nExec=wrong\n";
    }
    QTemporaryDir dir;
    QByteArray savedHome, savedDirs;
};

TEST_F(DataDirs, EntriesAreFoundInOrderAndUnusableOnesCountAsMissing) {
    write("sys2/applications/figma-linux.desktop", entryText("/opt/b/figma"));
    write("sys1/applications/figma-linux.desktop", entryText("/opt/a/figma"));
    EXPECT_EQ(DesktopFigmaApp({"figma-linux.desktop"}).entry()->program(), "/opt/a/figma");

    // The user's own entry hides the system's, also when it hides the app.
    write("home/applications/figma-linux.desktop", entryText("/opt/a/figma", "Hidden=true\n"));
    EXPECT_FALSE(DesktopFigmaApp({"figma-linux.desktop"}).installed());

    write("sys1/applications/vendor/figma.desktop", entryText("/opt/v/figma"));
    EXPECT_EQ(DesktopFigmaApp({"vendor-figma.desktop"}).entry()->program(), "/opt/v/figma");

    write("sys1/applications/tryexec.desktop", entryText("/opt/t/figma", "TryExec=/nonexistent/figma\n"));
    write("sys1/applications/link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.com\n");
    write("sys1/applications/noexec.desktop", "[Desktop Entry]\nType=Application\nName=X\n");
    for (const char *id : {"tryexec.desktop", "link.desktop", "noexec.desktop", "absent.desktop",
                           "../sys1/applications/vendor/figma.desktop", ""})
        EXPECT_FALSE(DesktopFigmaApp({id}).installed()) << id;

    // Ids are tried in order; the first installed one wins.
    EXPECT_EQ(DesktopFigmaApp({"absent.desktop", "vendor-figma.desktop"}).entry()->program(), "/opt/v/figma");
}

TEST_F(DataDirs, EnvironmentNamesTheEntry) {
    const QByteArray saved = qgetenv("TESSARON_FIGMA_APP");
    qputenv("TESSARON_FIGMA_APP", "fake-figma");
    EXPECT_EQ(DesktopFigmaApp::entryIdsFromEnvironment(), QStringList{"fake-figma.desktop"});
    qunsetenv("TESSARON_FIGMA_APP");
    EXPECT_TRUE(DesktopFigmaApp::entryIdsFromEnvironment().contains("figma-linux.desktop"));
    if (!saved.isNull())
        qputenv("TESSARON_FIGMA_APP", saved);
}

bool waitFor(const std::function<bool()> &condition, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A copy of sleep(1) under a name of its own stands in for the Figma program.
TEST_F(DataDirs, RunningMeansAProcessOfTheEntrysProgram) {
    const QString program = dir.path() + "/bin/figma-standin";
    QDir().mkpath(dir.path() + "/bin");
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    const QString marker = dir.path() + "/launched";
    // Launched through a script so the test sees the launch; the script then becomes the program.
    const QString launcher =
        write("bin/launch", "#!/bin/sh\necho \"$@\" > '" + marker + "'\nexec '" + program + "' 30\n");
    QFile::setPermissions(launcher, QFile::permissions(launcher) | QFile::ExeOwner);
    write("home/applications/standin.desktop", entryText(program + " 30"));
    write("home/applications/launcher.desktop", entryText(launcher + " --from-entry %U"));

    DesktopFigmaApp app({"standin.desktop"});
    EXPECT_TRUE(app.installed());
    EXPECT_FALSE(app.running());

    QProcess child;
    child.start(program, {"30"});
    ASSERT_TRUE(child.waitForStarted());
    const auto found = app.process();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, child.processId());
    EXPECT_EQ(found->executableName, "figma-standin");
    EXPECT_TRUE(app.running()); // from the remembered pid
    child.kill();
    child.waitForFinished();
    EXPECT_FALSE(app.running());

    // Not running: activation starts the entry's command, without its field codes, and returns at once.
    DesktopFigmaApp viaLauncher({"launcher.desktop"});
    viaLauncher.activate();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker) && QFile(marker).size() > 0; }));
    QFile launched(marker);
    ASSERT_TRUE(launched.open(QIODevice::ReadOnly));
    EXPECT_EQ(launched.readAll().trimmed(), "--from-entry");
    // The launcher script execs the program: now it runs, as the standin entry sees it.
    ASSERT_TRUE(waitFor([&] { return app.running(); }));
    const qint64 pid = app.process()->pid;
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(waitFor([&] { return !app.running(); }));
}

// Restart: the running program gets SIGTERM and, once it is gone, the entry starts a new one; the start
// time of each is the kernel's.
TEST_F(DataDirs, RestartQuitsTheRunningProgramAndStartsTheEntryAgain) {
    const QString program = dir.path() + "/bin/figma-standin";
    QDir().mkpath(dir.path() + "/bin");
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    write("home/applications/standin.desktop", entryText(program + " 30"));
    DesktopFigmaApp app({"standin.desktop"});

    const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    app.activate(); // not running: started from the entry
    ASSERT_TRUE(waitFor([&] { return app.running(); }));
    const FigmaProcess first = *app.process();
    EXPECT_NEAR(first.startedAt, before, 2.0);

    app.restart();
    ASSERT_TRUE(waitFor([&] {
        const auto now = app.process();
        return now && now->pid != first.pid;
    }));
    const FigmaProcess second = *app.process();
    EXPECT_FALSE(::kill(pid_t(first.pid), 0) == 0);
    EXPECT_GE(second.startedAt, first.startedAt);

    // Activating the running one starts nothing: still the one process.
    app.activate();
    QThread::msleep(500);
    EXPECT_EQ(app.process()->pid, second.pid);
    ::kill(pid_t(second.pid), SIGKILL);
    EXPECT_TRUE(waitFor([&] { return !app.running(); }));
}

// A Chromium-based client started by hand, without the renderer switch, is reported hidden until a restart
// from here starts it with the switch.
TEST_F(DataDirs, AChromiumClientStartedWithoutTheSwitchIsHiddenUntilItsRestart) {
    // A shell stands in for the client: it runs on whatever switch follows its script.
    const QString program = dir.path() + "/opt/figma-standin";
    QDir().mkpath(dir.path() + "/opt");
    ASSERT_TRUE(QFile::copy("/bin/dash", program));
    QFile pack(dir.path() + "/opt/chrome_100_percent.pak");
    ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
    pack.close();
    const QString script = QStringLiteral("while :; do sleep 1; done");
    write("home/applications/standin.desktop", entryText(program + " -c \"" + script + "\""));
    DesktopFigmaApp app({"standin.desktop"});

    // Started by hand and not as a child of this test, like a client started from the desktop's menu.
    qint64 byHand = 0;
    ASSERT_TRUE(QProcess::startDetached(program, {"-c", script}, {}, &byHand));
    ASSERT_TRUE(waitFor([&] { return app.running(); }));
    EXPECT_EQ(app.process()->pid, byHand);
    EXPECT_TRUE(app.process()->hiddenUntilRestart);

    app.restart();
    ASSERT_TRUE(waitFor([&] {
        const auto now = app.process();
        return now && now->pid != byHand;
    }));
    EXPECT_FALSE(app.process()->hiddenUntilRestart);
    ::kill(pid_t(app.process()->pid), SIGKILL);
    ::kill(pid_t(byHand), SIGKILL);
    EXPECT_TRUE(waitFor([&] { return !app.running(); }));
}

} // namespace
} // namespace tessaron
