#include "ui/button.h"

#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessaron {

namespace {
constexpr int gap = 6;
} // namespace

Button::Button(const QString &text, Look look, Size size, QWidget *parent)
    : QPushButton(text, parent), look_(look), size_(size) {
    setFont(size == Size::small ? Theme::font(Theme::TextStyle::caption)
                                : Theme::font(Theme::TextStyle::body,
                                              look == Look::prominent ? QFont::Medium : QFont::Normal));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void Button::setSymbol(const QString &name) {
    symbol_ = name;
    updateGeometry();
    update();
}

void Button::setBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy && !spinner_) {
        spinner_ = new Spinner(decorationSide(), this);
        spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (spinner_) {
        // Busy buttons are drawn framed, on the control background, whatever their look.
        spinner_->setColor(QColor());
        spinner_->setVisible(busy);
        placeSpinner();
    }
    updateGeometry();
    update();
}

void Button::setFullWidth(bool on) {
    setSizePolicy(on ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int Button::controlHeight() const {
    if (look_ == Look::link)
        return fontMetrics().height() + 4;
    switch (size_) {
    case Size::small:
        return 20;
    case Size::regular:
        return 24;
    case Size::large:
        return 30;
    }
    return 24;
}

int Button::padding() const {
    if (look_ == Look::link)
        return 0;
    return size_ == Size::large ? 14 : size_ == Size::regular ? 10 : 8;
}

int Button::decorationSide() const {
    return qRound(font().pixelSize() * 1.15);
}

QSize Button::sizeHint() const {
    int w = fontMetrics().horizontalAdvance(text()) + 2 * padding();
    if (hasDecoration())
        w += decorationSide() + gap;
    return {w, controlHeight()};
}

QSize Button::minimumSizeHint() const {
    return sizeHint();
}

QRect Button::contentRect() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int w = textWidth + (hasDecoration() ? decorationSide() + gap : 0);
    return {(width() - w) / 2, 0, w, height()};
}

void Button::placeSpinner() {
    if (!spinner_)
        return;
    const QRect c = contentRect();
    const int s = decorationSide();
    spinner_->setGeometry(c.left(), (height() - s) / 2, s, s);
}

void Button::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    placeSpinner();
}

void Button::focusInEvent(QFocusEvent *event) {
    const Qt::FocusReason r = event->reason();
    keyboardFocus_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
    QPushButton::focusInEvent(event);
}

void Button::focusOutEvent(QFocusEvent *event) {
    keyboardFocus_ = false;
    QPushButton::focusOutEvent(event);
}

bool Button::event(QEvent *event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::HoverEnter ||
        event->type() == QEvent::HoverLeave)
        update();
    return QPushButton::event(event);
}

Button::Colors Button::colors() const {
    const QPalette &pal = palette();
    const bool hovered = underMouse() && isEnabled();
    const bool pressed = isDown();
    Colors c;
    // Unavailable buttons fade; a busy one is at work, not unavailable, and its label stays readable
    // (it cannot be pressed all the same).
    c.opacity = isEnabled() || busy_ ? 1.0 : 0.45;
    c.text = Theme::color(Theme::Tint::primary, pal);
    if (look_ == Look::prominent && !busy_) {
        c.fill = Theme::color(Theme::Tint::accent, pal);
        if (pressed)
            c.fill = c.fill.darker(118);
        else if (hovered)
            c.fill = c.fill.lighter(108);
        c.text = Qt::white;
    } else if (look_ != Look::link) {
        c.fill = Theme::color(Theme::Tint::controlBackground, pal);
        if (pressed)
            c.fill = c.fill.darker(112);
        else if (hovered)
            c.fill = c.fill.darker(104);
    } else {
        c.fill = Qt::transparent;
        c.text = Theme::color(Theme::Tint::accent, pal);
        if (pressed)
            c.text = c.text.darker(130);
    }
    return c;
}

void Button::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const bool hovered = underMouse() && isEnabled();
    const Colors colours = colors();
    p.setOpacity(colours.opacity);

    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = size_ == Size::large ? 7 : size_ == Size::regular ? 6 : 5;
    const QColor textColor = colours.text;
    if (look_ != Look::link) {
        const bool framed = look_ == Look::standard || busy_;
        p.setPen(framed ? QPen(Theme::faded(Theme::color(Theme::Tint::primary, pal), 0.16), 1)
                        : QPen(Qt::NoPen));
        p.setBrush(colours.fill);
        p.drawRoundedRect(frame, radius, radius);
    }

    if (keyboardFocus_ && hasFocus()) {
        p.setPen(QPen(Theme::faded(Theme::color(Theme::Tint::accent, pal), 0.55), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }

    const QRect c = contentRect();
    int x = c.left();
    if (hasDecoration()) {
        const int s = decorationSide();
        if (!busy_)
            Icons::paint(p, QRectF(x, (height() - s) / 2.0, s, s), symbol_, textColor);
        x += s + gap;
    }
    QFont f = font();
    f.setUnderline(look_ == Look::link && hovered);
    p.setFont(f);
    p.setPen(textColor);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace tessaron
