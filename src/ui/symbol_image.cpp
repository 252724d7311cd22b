#include "ui/symbol_image.h"

#include "ui/icons.h"

#include <QPainter>
#include <QtMath>

namespace tessaron {

SymbolImage::SymbolImage(const QString &name, Theme::Tint tint, qreal size, int boxWidth, QWidget *parent)
    : QWidget(parent), name_(name), tint_(tint), size_(size), boxWidth_(boxWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(name);
}

void SymbolImage::setSymbol(const QString &name, Theme::Tint tint) {
    if (name == name_ && tint == tint_)
        return;
    name_ = name;
    tint_ = tint;
    setAccessibleName(name);
    update();
}

// A symbol set beside text is a little taller than the text's pixel size, as in a font.
qreal SymbolImage::side() const {
    return size_ * 1.2;
}

QSize SymbolImage::sizeHint() const {
    const int s = qCeil(side());
    return {std::max(boxWidth_, s), s};
}

void SymbolImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const qreal s = side();
    const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
    Icons::paint(p, box, name_, Theme::color(tint_, palette()));
}

} // namespace tessaron
