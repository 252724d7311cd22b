// Tessaron: the tray application that guides setup and opens the plugin in Figma when asked.
#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/debug_info.h"
#include "app/engine_dispatch.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "services/leftover_files.h"
#include "services/log.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QIcon>

#include "version.h"
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string_view>

namespace {

// --help, --version, --debug-info and usage errors: answered before any QApplication (and so any
// display connection) exists.
int answer(const tessaron::CommandLine::Options &options, int argc, char **argv) {
    using tessaron::CommandLine::Action;
    switch (options.action) {
    case Action::help:
        std::cout << tessaron::CommandLine::helpText();
        break;
    case Action::version:
        std::cout << tessaron::CommandLine::versionText();
        break;
    case Action::debugInfo: {
        QCoreApplication app(argc, argv);
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::cout << tessaron::DebugInfo::text(ec ? std::filesystem::path(argv[0]) : self);
        break;
    }
    case Action::usageError:
        std::cerr << options.error << "\n";
        return 2;
    case Action::run:
        break;
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::string_view(argv[1]) == "engine")
        return tessaron::dispatchToEngine(argc, argv);
    const auto options = tessaron::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (options.action != tessaron::CommandLine::Action::run)
        return answer(options, argc, argv);
    if (options.verbose)
        tessaron::Log::enableAll();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaron"));
    // The desktop entry's id: Wayland compositors take the window's icon and name from that entry, and
    // X11's WM_CLASS "Tessaron" (the application name) matches its StartupWMClass.
    QApplication::setDesktopFileName(QStringLiteral("app.tessaron.Tessaron"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARON_VERSION));
    // Closing the setup window leaves the tray icon; only "Quit", a signal or the session's end stop it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The installed icon when the theme has it, else the same drawing painted here (build tree, tests).
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("app.tessaron.Tessaron"),
                         tessaron::Icons::appIcon(tessaron::Theme::color(tessaron::Theme::Tint::accent))));

    tessaron::SingleInstance instance;
    if (!instance.claim())
        return 0;
    // Temporary files and locks of writes that a crash or kill -9 cut short last time.
    tessaron::LeftoverFiles::sweep(tessaron::LeftoverFiles::applicationFolders());
    tessaron::TerminationSignals signals_;

    tessaron::AppDelegate delegate;
    QObject::connect(&instance, &tessaron::SingleInstance::reopenRequested, &delegate,
                     &tessaron::AppDelegate::applicationShouldHandleReopen);
    // Every way out passes here before the loop returns: Quit, SIGTERM/SIGINT/SIGHUP (which is how a
    // desktop session ends its programs) and the session manager's own quit.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &tessaron::AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
