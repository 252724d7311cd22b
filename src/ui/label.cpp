#include "ui/label.h"

namespace tessaron {

QLabel *makeLabel(const QString &text, Theme::TextStyle style, Theme::Tint tint, LabelOptions options,
                  QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(options.weight >= 0 ? Theme::font(style, QFont::Weight(options.weight))
                                       : Theme::font(style));
    Theme::setTextTint(label, tint);
    if (options.wraps)
        label->setWordWrap(true); // also marks the label's height as depending on its width
    if (options.selectable) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setCursor(Qt::IBeamCursor);
    }
    return label;
}

void setPlainText(QLabel *label, const QString &text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

} // namespace tessaron
