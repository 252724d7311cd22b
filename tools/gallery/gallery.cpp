#include "gallery.h"

#include "ui/theme.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace tessaron::gallery {

void Sheet::save(QWidget *view, const QString &name, int width, int margin) {
    // A plain frame in the window colour, so every picture shows the view as it sits in a window.
    QWidget frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.setAutoFillBackground(true);
    auto *box = new QVBoxLayout(&frame);
    box->setContentsMargins(margin, margin, margin, margin);
    view->setParent(&frame);
    if (width > 0)
        view->setFixedWidth(width);
    box->addWidget(view);
    // Wrapped text makes the height depend on the width, which a fixed-size layout would ignore.
    const QSize natural = view->sizeHint().expandedTo(view->minimumSize()).boundedTo(view->maximumSize());
    const int w = (width > 0 ? width : natural.width()) + 2 * margin;
    const int h = box->hasHeightForWidth() ? box->totalHeightForWidth(w) : box->totalSizeHint().height();
    frame.setFixedSize(w, h);
    frame.show();
    QApplication::processEvents();
    const QPixmap picture = frame.grab();
    const QString path = dir_.filePath(name + QStringLiteral(".png"));
    if (!picture.save(path))
        std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(path));
    else
        ++count_;
}

} // namespace tessaron::gallery
