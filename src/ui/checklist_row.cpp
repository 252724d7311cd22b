#include "ui/checklist_row.h"

#include "core/flow.h"
#include "model/app_model.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/stage_detail.h"
#include "ui/symbol_image.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tessaron {

namespace {

constexpr int indent = 32;

Theme::Tint markTint(Flow::Tick tick) {
    switch (tick) {
    case Flow::Tick::done:
        return Theme::Tint::green;
    case Flow::Tick::current:
        return Theme::Tint::accent;
    case Flow::Tick::waiting:
        return Theme::Tint::tertiary;
    case Flow::Tick::skipped:
        return Theme::Tint::secondary;
    }
    return Theme::Tint::secondary;
}

// A widget set in by `indent` on the leading side.
QWidget *indented(QWidget *content) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(content);
    return w;
}

} // namespace

QString ChecklistRow::title(ItemKind kind) {
    switch (kind) {
    case ItemKind::figma:
        return pick("Figma is installed", "已安装 Figma");
    case ItemKind::ai:
        return pick("Connect your AI", "设置你的 AI");
    case ItemKind::addon:
        return pick("Add Tessaron to Figma", "把 Tessaron 添加到 Figma");
    case ItemKind::access:
        return pick("Let Tessaron open things in Figma", "允许 Tessaron 在 Figma 中打开");
    case ItemKind::open:
        return pick("Open Tessaron in a Figma file", "在 Figma 文件中打开 Tessaron");
    }
    return {};
}

std::optional<QString> ChecklistRow::subtitle(ItemKind kind, Flow::Tick tick, const Snapshot &snapshot) {
    if (!snapshot.report)
        return std::nullopt;
    const EngineReport &report = *snapshot.report;
    if (kind == ItemKind::ai && tick == Flow::Tick::skipped)
        return pick("Not found, skipped. The other steps go on; your AI can be added later.",
                    "没有找到，已跳过。其他步骤继续，之后可以再添加你的 AI。");
    if (kind == ItemKind::ai && tick == Flow::Tick::done) {
        const auto connected = Flow::connectedAINames(report);
        if (!connected.empty()) {
            const std::string n = L10n::and_(connected);
            return pick(n + " set up. If it was already open, restart it once.",
                        "已为 " + n + " 设置。如果它已经打开，请重启一次。");
        }
        const std::string n = L10n::and_(Flow::aiNames(report));
        return pick(n + " found", "找到 " + n);
    }
    if (kind == ItemKind::access && tick == Flow::Tick::skipped)
        return pick("Skipped. You can open Tessaron from Figma's menu.",
                    "已跳过。你可以从 Figma 的菜单打开 Tessaron。");
    if (kind == ItemKind::open && tick == Flow::Tick::skipped)
        return pick("Skipped. Open it from Figma's Plugins menu when you need it.",
                    "已跳过。需要时从 Figma 的 Plugins（插件）菜单打开。");
    if (kind == ItemKind::open && tick == Flow::Tick::done && report.currentFile) {
        const std::string f = L10n::quote(*report.currentFile);
        return pick("Open in " + f, "已在 " + f + " 中打开");
    }
    return std::nullopt;
}

QString ChecklistRow::symbolFor(Flow::Tick tick) {
    switch (tick) {
    case Flow::Tick::done:
        return QStringLiteral("checkmark.circle.fill");
    case Flow::Tick::current:
        return QStringLiteral("circle.dotted.circle");
    case Flow::Tick::waiting:
        return QStringLiteral("circle");
    case Flow::Tick::skipped:
        return QStringLiteral("minus.circle");
    }
    return QStringLiteral("circle");
}

QString ChecklistRow::tickText(Flow::Tick tick) {
    switch (tick) {
    case Flow::Tick::done:
        return pick("Done", "已完成");
    case Flow::Tick::current:
        return pick("Current step", "当前步骤");
    case Flow::Tick::waiting:
        return pick("To do", "待完成");
    case Flow::Tick::skipped:
        return pick("Skipped", "已跳过");
    }
    return {};
}

ChecklistRow::ChecklistRow(ItemKind kind, Flow::Tick tick, AppModel &model, QWidget *parent)
    : ModelView(model, parent), kind_(kind), tick_(tick) {
    setObjectName(qstr(kind.rawValue()));
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(10);
    // The tick is fixed for the life of the row (the checklist makes new rows when ticks change), so
    // what sits under the header is chosen once.
    if (tick == Flow::Tick::current)
        column->addWidget(indented(new StageDetail(kind, model)));
    else if (kind == ItemKind::ai && tick == Flow::Tick::skipped)
        column->addWidget(indented(buildAIHelp()));
    observe();
}

void ChecklistRow::sync() {
    Look now{L10n::lang(), subtitle(kind_, tick_, model().snapshot())};
    if (differs(look_, std::move(now))) {
        setAccessibleName(title(kind_));
        setAccessibleDescription(tickText(tick_));
        setBody(buildHeader(*look_));
    }
}

QWidget *ChecklistRow::buildHeader(const Look &look) const {
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *mark = new SymbolImage(symbolFor(tick_), markTint(tick_),
                                 Theme::font(Theme::TextStyle::title3).pixelSize(), 22);
    mark->setObjectName(QStringLiteral("mark"));
    row->addWidget(mark, 0, look.subtitle ? Qt::AlignTop : Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    const bool current = tick_ == Flow::Tick::current;
    auto *title = makeLabel(ChecklistRow::title(kind_), Theme::TextStyle::body,
                            tick_ == Flow::Tick::waiting ? Theme::Tint::secondary : Theme::Tint::primary,
                            {.weight = current ? QFont::DemiBold : QFont::Normal});
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    if (look.subtitle) {
        auto *sub =
            makeLabel(*look.subtitle, Theme::TextStyle::caption, Theme::Tint::secondary, {.wraps = true});
        sub->setObjectName(QStringLiteral("subtitle"));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    return header;
}

QWidget *ChecklistRow::buildAIHelp() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("aiHelp"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(makeLabel(pick("Already installed? Choose the claude or codex file.",
                                     "已经安装了？请选择 claude 或 codex 文件。"),
                                Theme::TextStyle::caption, Theme::Tint::secondary,
                                {.wraps = true, .selectable = true}));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *choose = new Button(pick("Choose claude or codex…", "选择 claude 或 codex…"), Button::Look::link);
    connect(choose, &QPushButton::clicked, this, [this] { model().chooseAI(); });
    auto *get = new Button(pick("Get Claude Code", "获取 Claude Code"), Button::Look::link);
    connect(get, &QPushButton::clicked, this, [this] { model().openWebPage(WebPage::claudeCode); });
    buttons->addWidget(choose);
    buttons->addWidget(get);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return w;
}

void ChecklistRow::paintEvent(QPaintEvent *) {
    if (tick_ != Flow::Tick::current)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::faded(Theme::color(Theme::Tint::primary, palette()), 0.10), 1));
    p.setBrush(Theme::color(Theme::Tint::controlBackground, palette()));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace tessaron
