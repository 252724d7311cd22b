#include "ui/health_row.h"

#include "ui/button.h"
#include "ui/clamped_label.h"
#include "ui/label.h"
#include "ui/symbol_image.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessaron {

namespace {

std::pair<QString, Theme::Tint> markFor(Health health) {
    switch (health) {
    case Health::good:
        return {QStringLiteral("checkmark.circle.fill"), Theme::Tint::green};
    case Health::needsFix:
        return {QStringLiteral("exclamationmark.circle.fill"), Theme::Tint::orange};
    case Health::optional:
        return {QStringLiteral("minus.circle"), Theme::Tint::secondary};
    }
    return {QStringLiteral("minus.circle"), Theme::Tint::secondary};
}

} // namespace

HealthRow::HealthRow(HealthItem item, std::function<void(Fix)> fix, QWidget *parent)
    : QWidget(parent), item_(std::move(item)) {
    setObjectName(qstr(item_.kind.rawValue()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(10);

    const auto [symbol, tint] = markFor(item_.health);
    auto *mark = new SymbolImage(symbol, tint, Theme::font(Theme::TextStyle::callout).pixelSize() + 1, 18);
    mark->setObjectName(QStringLiteral("mark"));
    row->addWidget(mark, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = makeLabel(qstr(item_.title), Theme::TextStyle::callout);
    title->setObjectName(QStringLiteral("title"));
    auto *detail = new ClampedLabel(qstr(item_.detail), 2);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::setTextTint(detail, Theme::Tint::secondary);
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    if (item_.fix && item_.fixLabel) {
        auto *button = new Button(qstr(*item_.fixLabel), Button::Look::standard, Button::Size::small);
        button->setObjectName(QStringLiteral("fix"));
        connect(button, &QPushButton::clicked, this, [f = *item_.fix, fix] {
            if (fix)
                fix(f);
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
}

} // namespace tessaron
