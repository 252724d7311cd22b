#include "ui/spinner.h"

#include "ui/theme.h"

#include <QPainter>
#include <QTimerEvent>

namespace tessaron {

namespace {
constexpr int spokes = 8;
constexpr int frameMs = 100;
} // namespace

Spinner::Spinner(int diameter, QWidget *parent) : QWidget(parent), diameter_(diameter) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("progress"));
}

void Spinner::setColor(const QColor &color) {
    color_ = color;
    update();
}

void Spinner::showEvent(QShowEvent *) {
    timer_.start(frameMs, this);
}

void Spinner::hideEvent(QHideEvent *) {
    timer_.stop();
}

void Spinner::timerEvent(QTimerEvent *event) {
    if (event->timerId() != timer_.timerId())
        return;
    step_ = (step_ + 1) % spokes;
    update();
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = color_.isValid() ? color_ : Theme::color(Theme::Tint::primary, palette());
    const qreal r = std::min(width(), height()) / 2.0;
    p.translate(width() / 2.0, height() / 2.0);
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(std::max(1.5, r * 0.26));
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int age = (step_ - i + spokes) % spokes;
        pen.setColor(Theme::faded(base, 0.85 - age * 0.09));
        p.setPen(pen);
        p.save();
        p.rotate(360.0 * i / spokes);
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.86));
        p.restore();
    }
}

} // namespace tessaron
