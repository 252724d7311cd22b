// The floor the application's footprint is compared with: a Qt Widgets program with a tray icon and a
// hidden panel of the popover's size, and nothing else.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tray_floor"));
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.drawEllipse(3, 3, 16, 16);
    }
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();

    QWidget panel(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    panel.resize(340, 420);

    return QApplication::exec();
}
