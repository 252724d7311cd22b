#include "app/tray.h"

#include "app/popover_window.h"
#include "app/tray_watcher.h"
#include "model/app_model.h"
#include "ui/icons.h"
#include "ui/menu_bar_label.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QSystemTrayIcon>

namespace tessaron {

namespace {

// The symbolic icon installed for a status symbol (the package's hicolor theme), or an empty name when
// it is not installed. Looked up as the file the package installs, which needs no icon theme set (the
// minimal platforms have none).
QString installedSymbolic(const QString &symbol) {
    const char *name = symbol == QLatin1String("wand.and.stars") ? "app.tessaron.Tessaron-ready-symbolic"
                       : symbol == QLatin1String("exclamationmark.triangle")
                           ? "app.tessaron.Tessaron-attention-symbolic"
                       : symbol == QLatin1String("moon.zzz") ? "app.tessaron.Tessaron-figma-closed-symbolic"
                                                             : nullptr;
    if (!name)
        return {};
    const QString file = QStringLiteral("icons/hicolor/symbolic/apps/%1.svg").arg(QLatin1String(name));
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, file).isEmpty() ? QString()
                                                                                       : QLatin1String(name);
}

// Whether Qt draws SVG icons: its SVG icon engine is on one of its plugin paths. Looked up as a file,
// because asking QImageReader for its formats loads every image plugin there is (2.7 M instructions, a
// fortieth of the start-up).
bool qtDrawsSvgIcons() {
    const QStringList paths = QCoreApplication::libraryPaths();
    return std::any_of(paths.begin(), paths.end(), [](const QString &dir) {
        return QFileInfo::exists(dir + QLatin1String("/iconengines/libqsvgicon.so"));
    });
}

} // namespace

Tray::Tray(AppModel &model, std::function<PopoverWindow &()> popover, QObject *parent)
    : QObject(parent), model_(model), popover_(std::move(popover)) {
    label_ = new MenuBarLabel(model);
    icon_ = new QSystemTrayIcon(this);
    // Symbolic icons need Qt's SVG plugin (else they are blank) and a StatusNotifier host to colour them
    // for its panel; an old embedded tray shows Qt's dark grey drawing as it is, which the painted icon's
    // halo keeps visible on a dark panel. Asked once: Qt picks its kind of tray icon at creation too.
    symbolicIcons_ = TrayWatcher::statusNotifierPresent() && qtDrawsSvgIcons();

    menu_ = new QMenu;
    menu_->addAction(pick("Open Tessaron", "打开 Tessaron"), this,
                     [this] { popover_().showAt(QCursor::pos()); });
    menu_->addAction(pick("Set up again", "重新设置"), this, [this] { model_.setUpAgain(); });
    menu_->addSeparator();
    menu_->addAction(pick("Quit", "退出"), qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    icon_->setContextMenu(menu_);

    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            popover_().toggleAt(QCursor::pos());
    });
    connect(label_, &MenuBarLabel::symbolChanged, this, &Tray::setSymbol);
    setSymbol(label_->symbol());
    icon_->show();
}

Tray::~Tray() {
    delete menu_;
    delete label_;
}

void Tray::setSymbol(const QString &symbol) {
    // Panels may be light or dark: the painted symbol gets a halo of the opposite tone. The installed
    // symbolic icon goes to the tray host by name, and the host colours it for its panel.
    const QColor ink = Theme::color(Theme::Tint::primary);
    const QColor halo =
        Theme::isDark(QApplication::palette()) ? QColor(0, 0, 0, 110) : QColor(255, 255, 255, 150);
    const QIcon painted = Icons::trayIcon(symbol, ink, halo);
    const QString installed = symbolicIcons_ ? installedSymbolic(symbol) : QString();
    icon_->setIcon(installed.isEmpty() ? painted : QIcon::fromTheme(installed, painted));
    // The symbol changes exactly when the status does; the tooltip says it in words.
    icon_->setToolTip(QStringLiteral("Tessaron — ") + qstr(model_.status().label()));
}

} // namespace tessaron
