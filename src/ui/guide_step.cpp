#include "ui/guide_step.h"

#include "ui/label.h"
#include "ui/mock_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessaron {

GuideStep::GuideStep(int number, const QString &text, QWidget *pic, QWidget *parent)
    : QWidget(parent), number_(number) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    card_ = new MockCard(pic);
    stack->addWidget(card_);

    auto *line = new QHBoxLayout;
    line->setSpacing(5);
    auto *num = makeLabel(QString::number(number), Theme::TextStyle::smallCaption, Theme::Tint::secondary,
                          {.weight = QFont::DemiBold});
    num->setFixedWidth(10);
    text_ = makeLabel(text, Theme::TextStyle::caption, Theme::Tint::primary, {.wraps = true});
    // Both sit on the first text baseline: the smaller number drops by the difference of the ascents.
    const int drop = QFontMetrics(text_->font()).ascent() - QFontMetrics(num->font()).ascent();
    num->setContentsMargins(0, std::max(0, drop), 0, 0);
    line->addWidget(num, 0, Qt::AlignTop);
    line->addWidget(text_, 1, Qt::AlignTop);
    stack->addLayout(line);
    stack->addStretch(1);

    // Steps share a row equally, whatever their sentences' natural widths.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString GuideStep::text() const {
    return text_->text();
}

void addStepsSideBySide(QWidget *owner, const QList<GuideStep *> &steps) {
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (GuideStep *step : steps)
        row->addWidget(step, 1, Qt::AlignTop);
}

} // namespace tessaron
