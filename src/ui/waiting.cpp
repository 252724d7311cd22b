#include "ui/waiting.h"

#include "ui/label.h"
#include "ui/spinner.h"

#include <QHBoxLayout>

namespace tessaron {

Waiting::Waiting(const QString &text, QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    label_ = makeLabel(text, Theme::TextStyle::callout, Theme::Tint::secondary);
    auto *spinner = new Spinner(label_->fontMetrics().ascent());
    spinner->setColor(Theme::color(Theme::Tint::secondary));
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QString Waiting::text() const {
    return label_->text();
}

} // namespace tessaron
