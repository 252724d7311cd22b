// Tessaron: the tray application that guides setup and opens the plugin in Figma when asked.
#include "app/app_delegate.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "services/leftover_files.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaron"));
    QApplication::setDesktopFileName(QStringLiteral("tessaron"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARON_VERSION));
    // Closing the setup window leaves the tray icon; only "Quit", a signal or the session's end stop it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(
        tessaron::Icons::appIcon(tessaron::Theme::color(tessaron::Theme::Tint::accent)));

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
