#include "services/linux/renderer_accessibility.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace tessaron {
namespace {

using RendererAccessibility::switchName;

// A folder laid out like an installed app: an executable and, for a Chromium-based one, a resource pack.
QString makeApp(const QTemporaryDir &dir, const QString &name, bool chromium) {
    const QString folder = dir.path() + "/" + name;
    QDir().mkpath(folder);
    const QString program = folder + "/" + name;
    QFile file(program);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nexec sleep 30\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    if (chromium) {
        QFile pack(folder + "/chrome_100_percent.pak");
        pack.open(QIODevice::WriteOnly);
    }
    return program;
}

TEST(RendererAccessibility, OnlyChromiumBasedClientsGetTheSwitchOnce) {
    QTemporaryDir dir;
    const QString electron = makeApp(dir, "figma-linux", true);
    const QString qt = makeApp(dir, "qt-client", false);
    struct Case {
        QStringList command;
        QStringList launched;
    };
    const Case cases[] = {
        {{electron, "--class=figma"}, {electron, "--class=figma", switchName}},
        {{electron, switchName}, {electron, switchName}},
        {{electron, switchName + "=complete"}, {electron, switchName + "=complete"}},
        {{qt}, {qt}},
        {{"/usr/bin/flatpak", "run", "io.github.Figma_Linux.figma_linux"},
         {"/usr/bin/flatpak", "run", "io.github.Figma_Linux.figma_linux", switchName}},
        {{"/usr/bin/flatpak", "run", "org.example.Other"}, {"/usr/bin/flatpak", "run", "org.example.Other"}},
    };
    for (const Case &c : cases) {
        DesktopEntry entry;
        entry.command = c.command;
        EXPECT_EQ(RendererAccessibility::launchCommand(entry), c.launched)
            << c.command.join(' ').toStdString();
    }
}

TEST(RendererAccessibility, ChromiumRewritingItsCommandLineStillShowsTheSwitch) {
    EXPECT_TRUE(RendererAccessibility::hasSwitch({"/opt/app/app --no-first-run " + switchName + " --x"}));
    EXPECT_FALSE(RendererAccessibility::hasSwitch({"/opt/app/app", "--force-renderer-accessibility-not"}));
    EXPECT_FALSE(RendererAccessibility::hasSwitch({}));
}

TEST(RendererAccessibility, ARunningClientWithoutTheSwitchIsFound) {
    QTemporaryDir dir;
    const QString electron = makeApp(dir, "client", true);
    // The script execs sleep, whose folder is not the app's: copy sleep into the app's folder instead.
    const QString sleeper = QFileInfo(electron).absolutePath() + "/client-bin";
    ASSERT_TRUE(QFile::copy("/bin/sleep", sleeper));
    for (const bool withSwitch : {false, true}) {
        QProcess process;
        process.start(sleeper, withSwitch ? QStringList{"30", switchName} : QStringList{"30"});
        ASSERT_TRUE(process.waitForStarted());
        EXPECT_EQ(RendererAccessibility::runningWithout(process.processId()), !withSwitch);
        process.kill();
        process.waitForFinished();
    }
    // A process that is not Chromium-based never needs the switch.
    QProcess plain;
    plain.start("/bin/sleep", {"30"});
    ASSERT_TRUE(plain.waitForStarted());
    EXPECT_FALSE(RendererAccessibility::runningWithout(plain.processId()));
    plain.kill();
    plain.waitForFinished();
}

} // namespace
} // namespace tessaron
