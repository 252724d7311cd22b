#include "ui/divider.h"

#include "ui/theme.h"

#include <QPainter>

namespace tessaron {

Divider::Divider(QWidget *parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Theme::faded(Theme::color(Theme::Tint::primary, palette()), 0.12));
}

} // namespace tessaron
