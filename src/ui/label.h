#pragma once

#include "ui/theme.h"

#include <QLabel>

namespace tessaron {

// Plain text in one of the theme's styles and tints.
struct LabelOptions {
    bool wraps = false;      // wraps over as many lines as it needs
    bool selectable = false; // the user can select and copy the text
    int weight = -1;         // a QFont::Weight other than the style's own, or -1
};

QLabel *makeLabel(const QString &text, Theme::TextStyle style, Theme::Tint tint = Theme::Tint::primary,
                  LabelOptions options = {}, QWidget *parent = nullptr);

// Plain, not rich: texts may hold characters that would otherwise read as markup.
void setPlainText(QLabel *label, const QString &text);

} // namespace tessaron
