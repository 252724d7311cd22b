#include "app/app_delegate.h"

#include "app/popover_window.h"
#include "app/qt_desktop.h"
#include "app/tray.h"
#include "app/tray_watcher.h"
#include "model/app_model.h"
#include "services/cli_engine.h"
#include "services/command_socket.h"
#include "services/linux/system_figma_menu.h"
#include "services/linux/system_login_item.h"
#include "services/log.h"
#include "services/logged_engine.h"
#include "services/settings.h"
#include "ui/first_run_view.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMainWindow>
#include <QScreen>
#include <QSystemTrayIcon>

namespace tessaron {

namespace {

std::unique_ptr<AppModel> systemModel() {
    auto desktop = std::make_shared<QtDesktop>();
    auto figma = FigmaApp::system();
    auto gate = AccessibilityGate::system();
    PluginOpener opener{std::make_shared<SystemFigmaMenu>(figma, gate, Preferences::standard()),
                        12.0,
                        0.25,
                        {QStringLiteral("Tessaron")}};
    AppModelPlatform platform{desktop, figma, gate, SystemFactsSource{}, {}};
    auto engine = std::make_unique<LoggedEngine>(std::make_unique<CLIEngine>(CLIEngine::bundled()));
    return std::make_unique<AppModel>(
        std::move(engine), std::move(opener), std::make_shared<SystemLoginItem>(), Preferences::standard(),
        UpdateChecker::live(), LaunchPing::live(), SetupTelemetry::live(), std::move(platform));
}

} // namespace

AppDelegate::AppDelegate() : AppDelegate(systemModel()) {}

AppDelegate::AppDelegate(std::unique_ptr<AppModel> model) : model_(std::move(model)) {}

AppDelegate::~AppDelegate() {
    // Windows go before the model they show.
    delete trayWatcher_;
    delete tray_;
    delete popover_;
    delete window_;
}

QString AppDelegate::socketPath() {
    if (qEnvironmentVariableIsSet(Settings::socketEnv))
        return qEnvironmentVariable(Settings::socketEnv);
    return CommandSocket::defaultPath();
}

void AppDelegate::applicationDidFinishLaunching() {
    QPointer<AppDelegate> self(this);
    model_->onNeedSetupWindow = [self] {
        if (self)
            self->showSetupWindow();
    };
    model_->start();
    startCommandSocket();

    trayWatcher_ = new TrayWatcher(trayAvailable_, this);
    connect(trayWatcher_, &TrayWatcher::availabilityChanged, this, &AppDelegate::useTray);
    useTray(trayWatcher_->available());

    [](QPointer<AppDelegate> delegate) -> QCoro::Task<> {
        co_await delegate->model().launchSettled();
        if (delegate && Flow::stage(delegate->model().snapshot()) != SetupStage::done)
            delegate->showSetupWindow();
    }(self);
}

void AppDelegate::startCommandSocket() {
    // The open-plugin route (README, "The open-plugin route"): the socket hands each command to the model.
    socket_ = std::make_unique<CommandSocket>(socketPath(),
                                              std::bind_front(&AppModel::handleCommand, model_.get()));
    // A socket that cannot start is dropped (everything else works without it) and said so in the log.
    if (const std::error_code error = socket_->start())
        qCWarning(logSocket).noquote() << "command socket did not start at" << socketPath() << ":"
                                       << QString::fromStdString(error.message());
    else
        qCDebug(logSocket).noquote() << "command socket listening at" << socketPath();
}

void AppDelegate::applicationWillTerminate() {
    if (socket_)
        socket_->stop();
}

void AppDelegate::applicationShouldHandleReopen() {
    if (window_ && window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
    } else if (!hasTray_ && popover_) {
        popover_->showAt(QCursor::pos());
    }
}

void AppDelegate::useTray(bool available) {
    const bool first = !trayWatcher_ || (!tray_ && !popover_);
    if (!first && available == hasTray_)
        return;
    hasTray_ = available;
    // The panel's kind follows the tray: a popup hanging from the icon, or an ordinary window.
    if (popover_ && popover_->kind() != PopoverWindow::kindFor(available)) {
        popover_->hide();
        popover_->deleteLater();
        popover_ = nullptr;
    }
    if (available) {
        if (!tray_)
            tray_ = new Tray(*model_, [this]() -> PopoverWindow & { return ensurePopover(); });
    } else {
        delete tray_;
        tray_ = nullptr;
        ensurePopover().showAt(QCursor::pos());
    }
}

PopoverWindow &AppDelegate::ensurePopover() {
    // Built when first shown: a tray-only application that is never clicked saves the whole panel,
    // its text layout and its fonts.
    if (!popover_)
        popover_ = new PopoverWindow(*model_, PopoverWindow::kindFor(hasTray_));
    return *popover_;
}

void AppDelegate::showSetupWindow() {
    if (!window_) {
        // A main window (without bars) rather than a plain widget: assistive technology then presents
        // it as an application window, not as a nameless filler.
        auto *window = new QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                    Qt::CustomizeWindowHint);
        window->setObjectName(QStringLiteral("setupWindow"));
        window->setWindowTitle(QStringLiteral("Tessaron"));
        window->setWindowIcon(Icons::appIcon(Theme::color(Theme::Tint::accent)));
        window->setCentralWidget(new FirstRunView(*model_, window));
        window->setFixedSize(FirstRunView::size);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        window->installEventFilter(this);
        window_ = window;
    }
    setPresence(AppPresence::policy(true));
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::setPresence(AppPresence::Policy policy) {
    // On Linux a visible top-level window is what puts the application in the taskbar; closing it
    // leaves the tray icon only. The policy is kept so the rest of the application can ask.
    presence_ = policy;
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && event->type() == QEvent::Close) {
        // The window is only hidden: the same one, with its view's state, comes back next time.
        setPresence(AppPresence::policy(false));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessaron
