#include "ui/mock_parts.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tessaron {

namespace {

QColor primary(const QWidget *w) {
    return Theme::color(Theme::Tint::primary, w->palette());
}

} // namespace

MockShape::MockShape(Kind kind, QSize size, QColor color, QWidget *parent)
    : QWidget(parent), kind_(kind), color_(color) {
    setFixedHeight(size.height());
    if (kind == dot)
        setFixedWidth(size.width());
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MockShape::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    if (kind_ == dot)
        p.drawEllipse(QRectF(rect()));
    else
        p.drawRect(rect());
}

Bar::Bar(int width, QWidget *parent) : QWidget(parent), width_(width) {
    setFixedSize(width, 5);
}

QSize Bar::sizeHint() const {
    return {width_, 5};
}

void Bar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::faded(primary(this), 0.12));
    p.drawRoundedRect(QRectF(rect()), 2, 2);
}

MockSwitch::MockSwitch(bool on, QWidget *parent) : QWidget(parent), on_(on) {
    setFixedSize(18, 10);
}

void MockSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? Theme::color(Theme::Tint::accent, palette())
                   : Theme::faded(Theme::color(Theme::Tint::secondary, palette()), 0.35));
    p.drawRoundedRect(QRectF(0, 0, 18, 10), 5, 5);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(on_ ? 9 : 1, 1, 8, 8));
}

MockText::MockText(const QString &text, qreal pixelSize, bool semibold, qreal minScale, QWidget *parent)
    : QWidget(parent), text_(text), pixelSize_(pixelSize), semibold_(semibold), minScale_(minScale) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QFont MockText::fontAt(qreal scale) const {
    QFont f = Theme::systemFont(pixelSize_, semibold_ ? QFont::DemiBold : QFont::Normal);
    f.setPixelSize(std::max(1, qRound(pixelSize_ * scale)));
    return f;
}

QSize MockText::sizeHint() const {
    const QFontMetrics fm(fontAt(1.0));
    return {fm.horizontalAdvance(text_) + 1, fm.height()};
}

QSize MockText::minimumSizeHint() const {
    const QFontMetrics fm(fontAt(1.0));
    return {std::min(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("M…"))), fm.height()};
}

void MockText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    qreal scale = 1.0;
    const int natural = QFontMetrics(fontAt(1.0)).horizontalAdvance(text_);
    if (natural > width() && natural > 0)
        scale = std::max(minScale_, qreal(width()) / natural);
    const QFont f = fontAt(scale);
    const QFontMetrics fm(f);
    p.setFont(f);
    p.setPen(primary(this));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text_, Qt::ElideRight, width()));
}

MockRow::MockRow(std::optional<QString> label, bool highlight, std::optional<bool> toggle, QWidget *parent)
    : QWidget(parent), label_(std::move(label)), highlight_(highlight), toggle_(toggle) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(5, 3, 5, 3);
    row->setSpacing(4);
    if (label_)
        row->addWidget(new MockText(*label_, 9, highlight, 0.7), 0, Qt::AlignVCenter);
    else
        row->addWidget(new Bar(34), 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (toggle_)
        row->addWidget(new MockSwitch(*toggle_), 0, Qt::AlignVCenter);
    // Every row is as tall as a labelled one, so blank rows keep the rhythm of a list.
    setFixedHeight(QFontMetrics(Theme::systemFont(9)).height() + 6);
}

void MockRow::paintEvent(QPaintEvent *) {
    if (!highlight_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::faded(Theme::color(Theme::Tint::accent, palette()), 0.22));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

MockCard::MockCard(QWidget *content, QWidget *parent) : QWidget(parent), content_(content) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    // Centred vertically; across, the content fills the card or centres itself.
    box->addWidget(content, 0, Qt::AlignVCenter);
    setFixedHeight(cardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(16);
}

void MockCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::faded(primary(this), 0.12), 1));
    p.setBrush(Theme::color(Theme::Tint::controlBackground, palette()));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

PluginPanelMock::PluginPanelMock(QWidget *parent) : QWidget(parent) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);

    auto *status = new QHBoxLayout;
    status->setSpacing(4);
    status->addWidget(new MockShape(MockShape::dot, {7, 7}, Theme::color(Theme::Tint::green, palette())), 0,
                      Qt::AlignVCenter);
    status->addWidget(new MockText(QStringLiteral("Connected"), 9, true));
    status->addStretch(1);
    stack->addLayout(status);

    stack->addWidget(new MockShape(MockShape::line, {0, 1}, Theme::faded(primary(this), 0.10)));

    auto *control = new QHBoxLayout;
    control->setSpacing(4);
    control->addWidget(new MockText(QStringLiteral("AI can edit this file"), 8, false, 0.8));
    control->addStretch(1);
    control->addWidget(new MockSwitch(true), 0, Qt::AlignVCenter);
    stack->addLayout(control);
}

} // namespace tessaron
