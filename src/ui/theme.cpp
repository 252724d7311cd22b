#include "ui/theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QStringList>

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tessaron::Theme {

namespace {

struct StyleSpec {
    qreal size;
    QFont::Weight weight;
};

StyleSpec spec(TextStyle style) {
    switch (style) {
    case TextStyle::title:
        return {22, QFont::Normal};
    case TextStyle::title2:
        return {17, QFont::Normal};
    case TextStyle::title3:
        return {15, QFont::Normal};
    case TextStyle::headline:
        return {13, QFont::DemiBold};
    case TextStyle::body:
        return {13, QFont::Normal};
    case TextStyle::callout:
        return {12, QFont::Normal};
    case TextStyle::caption:
        return {11, QFont::Normal};
    case TextStyle::smallCaption:
        return {10, QFont::Normal};
    }
    return {13, QFont::Normal};
}

// Chinese text falls back to a CJK family that has real bold weights, so titles and the current step keep
// their emphasis; the desktop's own family stays first for every other script.
const QStringList cjkFamilies = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                 QStringLiteral("Source Han Sans SC")};

} // namespace

qreal desktopTextScale() {
    const QFont desktop = QApplication::font();
    const qreal points = desktop.pointSizeF() > 0 ? desktop.pointSizeF() : desktop.pixelSize() * 72.0 / 96.0;
    if (points <= 0)
        return 1;
    // Within reason: the setup window keeps its size, so the text may grow or shrink only so far.
    return std::clamp(points / referencePointSize, 0.75, 1.6);
}

// The desktop font's family by the name of the face it resolves to. A generic name ("Sans Serif", what
// Qt's plain theme gives) is no face of its own: at the head of a family list it is passed over, the CJK
// family after it takes every script, and English text gets its letters and full-width quotes.
QString desktopFamily(const QFont &desktop) {
    static QString asked;
    static QString resolved;
    if (resolved.isEmpty() || desktop.family() != asked) {
        asked = desktop.family();
        resolved = QFontInfo(desktop).family();
    }
    return resolved;
}

QFont systemFont(qreal pixelSize, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setFamilies(QStringList{desktopFamily(f)} + cjkFamilies);
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    return f;
}

QFont font(TextStyle style) {
    const StyleSpec s = spec(style);
    return systemFont(s.size * desktopTextScale(), s.weight);
}

QFont font(TextStyle style, QFont::Weight weight) {
    return systemFont(spec(style).size * desktopTextScale(), weight);
}

qreal contrast(const QColor &foreground, const QColor &background) {
    // The foreground composited over the (opaque) background, then WCAG's relative luminance ratio.
    const qreal a = foreground.alphaF();
    const auto mix = [a](qreal f, qreal b) { return f * a + b * (1 - a); };
    const QColor shown = QColor::fromRgbF(float(mix(foreground.redF(), background.redF())),
                                          float(mix(foreground.greenF(), background.greenF())),
                                          float(mix(foreground.blueF(), background.blueF())));
    const auto luminance = [](const QColor &c) {
        const auto channel = [](qreal v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const qreal l1 = luminance(shown), l2 = luminance(background);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x26, 0x26, 0x28));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x20));
    p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Button, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    return p;
}

bool isDark(const QPalette &palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor faded(QColor c, qreal opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QColor color(Tint tint, const QPalette &palette) {
    // Always the active colours: disabled controls fade themselves as a whole.
    const bool dark = isDark(palette);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    switch (tint) {
    case Tint::primary:
        return text;
    case Tint::secondary:
        return faded(text, dark ? 0.60 : 0.58);
    case Tint::tertiary:
        return faded(text, dark ? 0.30 : 0.28);
    case Tint::accent:
        return palette.color(QPalette::Active, QPalette::Highlight);
    case Tint::green:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x28, 0xB4, 0x4C);
    case Tint::orange:
        // Dark enough on the light window and controls for small text (WCAG AA, 4.5:1).
        return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xA3, 0x52, 0x00);
    case Tint::red:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    case Tint::yellow:
        return dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00);
    case Tint::controlBackground:
        return dark ? palette.color(QPalette::Active, QPalette::Base).lighter(115)
                    : palette.color(QPalette::Active, QPalette::Base);
    case Tint::windowBackground:
        return palette.color(QPalette::Active, QPalette::Window);
    }
    return text;
}

QColor color(Tint tint) {
    return color(tint, QApplication::palette());
}

void setTextTint(QWidget *widget, Tint tint) {
    // Derived from the desktop palette, not the widget's own, so a second call does not fade twice.
    QPalette p = widget->palette();
    const QColor c = color(tint, QApplication::palette());
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    widget->setPalette(p);
}

} // namespace tessaron::Theme
