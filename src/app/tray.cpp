#include "app/tray.h"

#include "app/popover_window.h"
#include "model/app_model.h"
#include "ui/icons.h"
#include "ui/menu_bar_label.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tessaron {

Tray::Tray(AppModel &model, std::function<PopoverWindow &()> popover, QObject *parent)
    : QObject(parent), model_(model), popover_(std::move(popover)) {
    label_ = new MenuBarLabel(model);
    icon_ = new QSystemTrayIcon(this);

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
    // Panels may be light or dark: the symbol gets a halo of the opposite tone.
    const QColor ink = Theme::color(Theme::Tint::primary);
    const QColor halo =
        Theme::isDark(QApplication::palette()) ? QColor(0, 0, 0, 110) : QColor(255, 255, 255, 150);
    icon_->setIcon(Icons::trayIcon(symbol, ink, halo));
    // The symbol changes exactly when the status does; the tooltip says it in words.
    icon_->setToolTip(QStringLiteral("Tessaron — ") + qstr(model_.status().label()));
}

} // namespace tessaron
