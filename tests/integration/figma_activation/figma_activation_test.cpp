// Activation of a running Figma starts no second one: on X11 without any helper program on PATH, and
// without an X display (as on Wayland), where nothing can raise it and it is left where it is.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "services/linux/desktop_figma_app.h"
#include "services/linux/process_table.h"
#include "support/a11y_desktop.h"
#include "support/scoped_env.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using testing::A11yDesktop;
using testing::Child;
using testing::ScopedEnv;

std::size_t standInsRunning() {
    const std::string program = QFileInfo(FAKE_FIGMA_PROGRAM).canonicalFilePath().toStdString();
    return ProcessTable::fullScan("/proc", [&](const std::string &exe) { return exe == program; }).size();
}

TEST(FigmaActivation, ARunningFigmaIsNeverStartedAgain) {
    QString why;
    bool noDisplay = false;
    std::unique_ptr<A11yDesktop> desktop = A11yDesktop::start(&why, &noDisplay);
    if (!desktop) {
        if (noDisplay)
            GTEST_SKIP() << why.toStdString();
        FAIL() << why.toStdString();
    }
    const QString entry = desktop->dataHome() + "/applications/fake-figma.desktop";
    QDir().mkpath(QFileInfo(entry).path());
    QFile::remove(entry);
    ASSERT_TRUE(QFile::copy(FAKE_FIGMA_ENTRY, entry));
    ASSERT_EQ(standInsRunning(), 0u) << "another stand-in Figma is running";

    Child figma = desktop->launch(FAKE_FIGMA_PROGRAM);
    ASSERT_TRUE(figma.waitForLine("ready", 15s)) << "the stand-in Figma did not start";
    DesktopFigmaApp app({QStringLiteral("fake-figma.desktop")});
    ASSERT_TRUE(app.running());
    ASSERT_EQ(app.process()->pid, figma.pid());

    // No helper program can be found.
    QTemporaryDir emptyBin;
    ScopedEnv path("PATH", emptyBin.path().toUtf8().constData());
    struct Case {
        const char *name;
        const char *display; // null: no X display, as on Wayland
    };
    const std::string display = desktop->display().toStdString();
    for (const Case &c : {Case{"X11", display.c_str()}, Case{"no X display", nullptr}}) {
        ScopedEnv x("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.display ? nullptr : "wayland-tessaron-test");
        app.activate();
        app.activate();
        QThread::msleep(1500);
        EXPECT_EQ(standInsRunning(), 1u) << c.name;
        EXPECT_TRUE(figma.running()) << c.name;
    }

    // Not running: activation starts it, once.
    figma.stop();
    ASSERT_FALSE(app.running());
    app.activate();
    for (int i = 0; i < 150 && standInsRunning() == 0; ++i)
        QThread::msleep(100);
    EXPECT_EQ(standInsRunning(), 1u);
    if (const auto started = app.process())
        ::kill(pid_t(started->pid), SIGTERM);
    for (int i = 0; i < 50 && standInsRunning() > 0; ++i)
        QThread::msleep(100);
}

} // namespace
} // namespace tessaron
