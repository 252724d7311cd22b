#include "ui/connection_list.h"

#include "ui/label.h"
#include "ui/symbol_image.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessaron {

namespace {

Theme::Tint tintFor(ConnTick tick) {
    switch (tick) {
    case ConnTick::good:
        return Theme::Tint::green;
    case ConnTick::needsFix:
        return Theme::Tint::orange;
    case ConnTick::waiting:
    case ConnTick::unknown:
        return Theme::Tint::secondary;
    }
    return Theme::Tint::secondary;
}

QWidget *row(const ConnState &state) {
    auto *w = new QWidget;
    w->setObjectName(qstr(state.kind.rawValue()));
    auto *line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QFont titleFont = Theme::font(Theme::TextStyle::callout);
    auto *mark = new SymbolImage(ConnectionList::symbolFor(state.tick), tintFor(state.tick),
                                 titleFont.pixelSize(), 16);
    mark->setObjectName(QStringLiteral("mark"));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = makeLabel(qstr(state.title), Theme::TextStyle::callout);
    title->setObjectName(QStringLiteral("title"));
    auto *detail = makeLabel(qstr(state.detail), Theme::TextStyle::caption,
                             state.tick == ConnTick::needsFix ? Theme::Tint::orange : Theme::Tint::secondary,
                             {.wraps = true});
    detail->setObjectName(QStringLiteral("detail"));
    texts->addWidget(title);
    texts->addWidget(detail);
    // The mark stands on the title's line.
    line->addWidget(mark, 0, Qt::AlignTop);
    line->addLayout(texts, 1);
    return w;
}

} // namespace

QString ConnectionList::symbolFor(ConnTick tick) {
    switch (tick) {
    case ConnTick::good:
        return QStringLiteral("checkmark.circle.fill");
    case ConnTick::needsFix:
        return QStringLiteral("exclamationmark.circle.fill");
    case ConnTick::waiting:
        return QStringLiteral("circle");
    case ConnTick::unknown:
        return QStringLiteral("questionmark.circle");
    }
    return QStringLiteral("circle");
}

ConnectionList::ConnectionList(std::vector<ConnState> states, bool compact, QWidget *parent)
    : QWidget(parent), states_(std::move(states)), compact_(compact) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(compact ? 2 : 6);
    for (const ConnState &state : states_)
        column->addWidget(row(state));
}

} // namespace tessaron
