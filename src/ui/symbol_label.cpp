#include "ui/symbol_label.h"

#include "ui/symbol_image.h"

#include <QHBoxLayout>

namespace tessaron {

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, Theme::TextStyle style, Theme::Tint tint,
                         LabelOptions options, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QFont f = Theme::font(style);
    image_ = new SymbolImage(symbol, tint, f.pixelSize());
    label_ = makeLabel(text, style, tint, options);
    // The symbol sits on the first line of the text, however many lines it wraps to.
    row->addWidget(image_, 0, Qt::AlignTop);
    row->addWidget(label_, 1);
    if (!options.wraps)
        row->addStretch(0);
}

QString SymbolLabel::text() const {
    return label_->text();
}

QString SymbolLabel::symbol() const {
    return image_->name();
}

} // namespace tessaron
