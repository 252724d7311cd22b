#include "app/popover_window.h"

#include "ui/popover_view.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tessaron {

namespace {

Qt::WindowFlags flagsFor(PopoverWindow::Kind kind) {
    switch (kind) {
    case PopoverWindow::Kind::popup:
        return Qt::Popup | Qt::FramelessWindowHint;
    case PopoverWindow::Kind::dialog:
        return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
    case PopoverWindow::Kind::window:
        return Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
    }
    return Qt::Window;
}

} // namespace

PopoverWindow::PopoverWindow(AppModel &model, Kind kind, QWidget *parent)
    : QWidget(parent, flagsFor(kind)), kind_(kind) {
    setWindowTitle(QStringLiteral("Tessaron"));
    setObjectName(QStringLiteral("popoverWindow"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    view_ = new PopoverView(model, {}, this);
    box->addWidget(view_);
    connect(view_, &PopoverView::contentChanged, this, &PopoverWindow::fitHeight);
    // Any part of the panel may change its size without a new body (a row that wraps anew, a label that
    // grows): every layout request inside the panel reaches the view, and the window follows it.
    view_->installEventFilter(this);
    fitHeight();
}

bool PopoverWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == view_ && event->type() == QEvent::LayoutRequest)
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

PopoverWindow::Kind PopoverWindow::kindFor(bool hasTray) {
    if (!hasTray)
        return Kind::window;
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ? Kind::dialog : Kind::popup;
}

void PopoverWindow::fitHeight() {
    const QSize wanted(PopoverView::width, view_->preferredHeight());
    if (wanted != size() || minimumSize() != wanted || maximumSize() != wanted)
        setFixedSize(wanted);
}

QPoint PopoverWindow::placement(const QPoint &anchor, const QSize &size, const QRect &screen) {
    // Below and to the right of the pointer when there is room, otherwise above or to the left;
    // never past an edge of the screen.
    int x = anchor.x() - size.width() / 2;
    int y = anchor.y() + 8;
    if (y + size.height() > screen.bottom())
        y = anchor.y() - 8 - size.height();
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

void PopoverWindow::showAt(const QPoint &anchor) {
    fitHeight();
    if (kind_ != Kind::window) {
        QScreen *screen = QGuiApplication::screenAt(anchor);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            move(placement(anchor, size(), screen->availableGeometry()));
    }
    show();
    raise();
    activateWindow();
}

void PopoverWindow::toggleAt(const QPoint &anchor) {
    if (isVisible())
        hide();
    else
        showAt(anchor);
}

} // namespace tessaron
