#pragma once

#include <QWidget>

namespace tessaron {

class AppModel;
class PopoverView;

// The window that carries the popover. With a tray it is a frameless popup at the pointer, kept inside
// the screen (on Wayland, where a popup needs a parent, a small dialog-type window); without a tray it
// is a small ordinary window, so the application stays reachable.
class PopoverWindow : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { popup, dialog, window };

    PopoverWindow(AppModel &model, Kind kind, QWidget *parent = nullptr);

    // The kind that suits this desktop.
    static Kind kindFor(bool hasTray);

    Kind kind() const { return kind_; }
    PopoverView *view() const { return view_; }

    // Shows the popover with its top-left corner near `anchor`, moved as needed to stay on screen.
    void showAt(const QPoint &anchor);
    void toggleAt(const QPoint &anchor);

    // Where a panel of `size` goes for a pointer at `anchor` within `screen`.
    static QPoint placement(const QPoint &anchor, const QSize &size, const QRect &screen);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void fitHeight();

    Kind kind_;
    PopoverView *view_;
};

} // namespace tessaron
