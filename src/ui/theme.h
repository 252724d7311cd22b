#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace tessaron {

// The few text styles and colours every view uses, in one place. Sizes are in device-independent
// pixels; colours follow the light or dark palette of the desktop at the moment they are asked for.
namespace Theme {

enum class TextStyle { title, title2, title3, headline, body, callout, caption, smallCaption };

enum class Tint {
    primary,
    secondary,
    tertiary,
    accent,
    green,
    orange,
    red,
    yellow,
    controlBackground,
    windowBackground,
};

// The text styles' sizes hold at the desktop font size of `referencePointSize`; a larger or smaller desktop
// font scales them alike (desktopTextScale).
inline constexpr qreal referencePointSize = 9;
qreal desktopTextScale();

QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);
// The plain system font at an exact size (the pictures of the guides use 8 and 9).
QFont systemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// The WCAG contrast ratio of text in `foreground` (its alpha composited) over an opaque `background`.
qreal contrast(const QColor &foreground, const QColor &background);

bool isDark(const QPalette &palette);
// A dark desktop's palette, for drawing the views where no desktop gives one (pictures, tests).
QPalette darkPalette();
QColor color(Tint tint, const QPalette &palette);
QColor color(Tint tint);
// A colour with its alpha multiplied by `opacity` (0..1).
QColor faded(QColor c, qreal opacity);

// Gives a label-like widget the text colour `tint` of the desktop palette; views re-apply it when
// they redraw after a palette change.
void setTextTint(QWidget *widget, Tint tint);

} // namespace Theme
} // namespace tessaron
