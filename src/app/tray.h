#pragma once

#include <QObject>

#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace tessaron {

class AppModel;
class MenuBarLabel;
class PopoverWindow;

// The tray icon: the status symbol of the model, the popover on a click and a small context menu
// (some panels show a tray icon only when it has one). The popover is asked for only when it is to be
// shown, so an application that is never clicked never builds it.
class Tray : public QObject {
    Q_OBJECT
  public:
    Tray(AppModel &model, std::function<PopoverWindow &()> popover, QObject *parent = nullptr);
    ~Tray() override;

    QSystemTrayIcon *icon() const { return icon_; }

  private:
    void setSymbol(const QString &symbol);

    AppModel &model_;
    std::function<PopoverWindow &()> popover_;
    MenuBarLabel *label_;
    QSystemTrayIcon *icon_;
    QMenu *menu_;
    bool symbolicIcons_; // the installed symbolic icons can be drawn and a host recolours them
};

} // namespace tessaron
